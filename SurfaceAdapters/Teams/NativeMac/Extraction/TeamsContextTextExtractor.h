#pragma once

// The chat messages above the Teams composer. The message list is the element with the DOM
// identifier "chat-pane-list"; inside it each message's author and content elements carry
// "author-" and "content-" followed by the message's key. The list is walked from the newest
// message up, so that the messages nearest the composer are the ones kept when the read stops
// at its capacity; a region that reaches the capacity is rolled back whole, so no message comes
// with half of its parts. Main thread, stateless.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Common/Reading/AXTreeWalkBounds.h"
#include "SurfaceProductContracts/Common/SurfaceContextEvidence.h"
#include "SurfaceProductContracts/Teams/TeamsSurfaceProductContract.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvaline {

struct TeamsContextTextBlock {
    TeamsTranscriptMessageKind kind = TeamsTranscriptMessageKind::authored;
    // Reading order, unjoined; empty without an author element of the message's key.
    std::vector<std::string> rawAuthorFragments;
    // Reading order, unjoined, empty texts included.
    std::vector<std::string> rawContentFragments;
    // The content element's; absent when unreadable.
    std::optional<SuggestionRect> frame{};
    // 1 for the message nearest the composer.
    int64_t proximityRank = 0;
    bool operator==(const TeamsContextTextBlock&) const = default;
};

class TeamsContextTextExtractor final {
public:
    TeamsContextTextExtractor() = delete;

    using Evidence = SurfaceContextEvidence<std::vector<TeamsContextTextBlock>>;
    using Reason = SurfaceContextUnavailableReason;

    static constexpr float readTimeout = 0.02f;
    static constexpr std::string_view chatPaneListIdentifier = "chat-pane-list";
    static constexpr std::string_view authorPrefix = "author-";
    static constexpr std::string_view contentPrefix = "content-";
    static constexpr std::string_view hostControlKeyPrefix = "control-message-";
    static constexpr AXTreeWalkBounds listSearch{.depthLimit = 25, .nodeBudget = 3000, .childCap = 512};
    // Every region of one collection together.
    static constexpr AXTreeWalkBounds regionWalk{.depthLimit = 9, .nodeBudget = 3000};
    static constexpr AXTreeWalkBounds staticTextWalk{.depthLimit = 7, .nodeBudget = 256};
    static constexpr size_t messageCapacity = 128;

    template <class Element>
    static Evidence extract(const std::optional<Element>& root, const AXReading<Element>& reader) {
        if (!root) return unavailable(Reason::sourceMissing);
        int visitedNodeCount = 0;
        const auto list = findChatPaneList(*root, reader, 0, visitedNodeCount);
        if (const auto* found = std::get_if<Found<Element>>(&list)) {
            const auto collected = collectMessages(found->list, reader);
            if (const auto* reason = std::get_if<Reason>(&collected)) return unavailable(*reason);
            const auto& messages = std::get<Collected>(collected);
            if (messages.blocks.empty()) return Evidence::provenEmpty({});
            if (messages.stoppedAtCapacity) {
                return Evidence::partial(messages.blocks, {}, SurfaceContextOmission::leadingFactsOutsideReadCapacity);
            }
            return Evidence::proven(messages.blocks, {});
        }
        if (std::holds_alternative<Missing>(list)) return unavailable(Reason::sourceMissing);
        if (std::holds_alternative<CapacityExceeded>(list)) return unavailable(Reason::unsupportedStructure);
        return unavailable(std::get<Reason>(list));
    }

private:
    template <class Element>
    struct Found {
        Element list;
    };
    struct Missing {};
    struct CapacityExceeded {};
    template <class Element>
    using ChatPaneResolution = std::variant<Found<Element>, Reason, Missing, CapacityExceeded>;

    struct MessageParts {
        TeamsTranscriptMessageKind kind = TeamsTranscriptMessageKind::authored;
        std::optional<std::vector<std::string>> rawAuthorFragments{};
        std::optional<std::vector<std::string>> rawContentFragments{};
        bool contentWasRead = false;
        std::optional<SuggestionRect> frame{};
    };

    // Everything one collection has gathered; copied before each region so that a region that
    // reaches the capacity can be put back.
    struct Gathered {
        std::map<std::string, MessageParts> partsByTimestamp;
        std::vector<std::string> orderedTimestamps;
        std::set<std::string> seenTimestamps;
        std::set<std::string> bodyTimestamps;
        int recognizedMessageNodeCount = 0;
    };

    struct Collected {
        // Ranked, newest first.
        std::vector<TeamsContextTextBlock> blocks;
        bool stoppedAtCapacity = false;
    };
    using MessageCollectionResult = std::variant<Collected, Reason>;

    struct Continue {};
    struct CapacityReached {};
    using TraversalOutcome = std::variant<Continue, CapacityReached, Reason>;

    static Evidence unavailable(Reason reason) {
        return Evidence::unavailable(SurfaceContextUnavailability{.reason = reason});
    }

    template <class Element>
    static ChatPaneResolution<Element> findChatPaneList(const Element& element, const AXReading<Element>& reader,
                                                        int depth, int& visitedNodeCount) {
        if (listSearch.tooDeep(depth)) return Reason::unsupportedStructure;
        if (listSearch.spent(visitedNodeCount)) return CapacityExceeded{};
        ++visitedNodeCount;
        const AXStringReadResult identifier = reader.stringAttributeResult("AXDOMIdentifier", element, readTimeout);
        if (identifier.is<AXStringReadResult::Failure>()) return Reason::readFailed;
        if (const auto* value = identifier.as<AXStringReadResult::Available>();
            value && value->value == chatPaneListIdentifier) {
            return Found<Element>{element};
        }
        const auto children = reader.childrenResult(element, readTimeout);
        if (children.template is<typename AXChildrenReadResult<Element>::NoValue>()) return Missing{};
        if (children.template is<typename AXChildrenReadResult<Element>::Failure>()) return Reason::readFailed;
        const auto& items = children.template as<typename AXChildrenReadResult<Element>::Available>()->value;
        if (listSearch.tooWide(items.size())) return CapacityExceeded{};
        std::optional<Reason> remembered;
        for (const auto& child : items) {
            auto resolution = findChatPaneList(child, reader, depth + 1, visitedNodeCount);
            if (std::holds_alternative<Found<Element>>(resolution) ||
                std::holds_alternative<CapacityExceeded>(resolution)) {
                return resolution;
            }
            // A failed read is the strongest account of why nothing was found.
            if (const auto* reason = std::get_if<Reason>(&resolution);
                reason && (!remembered || *reason == Reason::readFailed)) {
                if (remembered != Reason::readFailed) remembered = *reason;
            }
        }
        if (remembered) return *remembered;
        return Missing{};
    }

    template <class Element>
    static MessageCollectionResult collectMessages(const Element& list, const AXReading<Element>& reader) {
        const auto children = reader.childrenResult(list, readTimeout);
        if (children.template is<typename AXChildrenReadResult<Element>::Failure>()) return Reason::readFailed;
        if (children.template is<typename AXChildrenReadResult<Element>::NoValue>()) {
            return Reason::unsupportedStructure;
        }
        const auto& regions = children.template as<typename AXChildrenReadResult<Element>::Available>()->value;
        if (regions.empty()) return Collected{};

        Gathered gathered;
        int visitedNodeCount = 0;
        bool stoppedAtCapacity = false;
        for (auto region = regions.rbegin(); region != regions.rend(); ++region) {
            Gathered before = gathered;
            const auto outcome = walkMessageRegion(*region, reader, 0, visitedNodeCount, gathered);
            if (std::holds_alternative<CapacityReached>(outcome)) {
                gathered = std::move(before);
                stoppedAtCapacity = true;
                break;
            }
            if (const auto* reason = std::get_if<Reason>(&outcome)) return *reason;
        }
        return assemble(gathered, stoppedAtCapacity);
    }

    static MessageCollectionResult assemble(const Gathered& gathered, bool stoppedAtCapacity);

    template <class Element>
    static TraversalOutcome walkMessageRegion(const Element& element, const AXReading<Element>& reader, int depth,
                                              int& visitedNodeCount, Gathered& gathered) {
        if (regionWalk.tooDeep(depth)) return Reason::unsupportedStructure;
        if (regionWalk.spent(visitedNodeCount)) return CapacityReached{};
        ++visitedNodeCount;
        const AXStringReadResult identifier = reader.stringAttributeResult("AXDOMIdentifier", element, readTimeout);
        if (identifier.is<AXStringReadResult::Failure>()) return Reason::readFailed;
        if (const auto* value = identifier.as<AXStringReadResult::Available>()) {
            if (const auto key = keyAfter(value->value, authorPrefix)) {
                if (!gathered.seenTimestamps.contains(*key) && gathered.bodyTimestamps.size() >= messageCapacity) {
                    return CapacityReached{};
                }
                ++gathered.recognizedMessageNodeCount;
                auto fragments = collectStaticText(element, reader);
                if (const auto* reason = std::get_if<Reason>(&fragments)) return *reason;
                gathered.partsByTimestamp[*key].rawAuthorFragments =
                    std::move(std::get<std::vector<std::string>>(fragments));
                see(gathered, *key);
                return Continue{};
            }
            if (const auto key = keyAfter(value->value, contentPrefix)) {
                const bool hostControl = key->starts_with(hostControlKeyPrefix);
                if (!gathered.bodyTimestamps.contains(*key) && gathered.bodyTimestamps.size() >= messageCapacity) {
                    return CapacityReached{};
                }
                ++gathered.recognizedMessageNodeCount;
                auto fragments = collectStaticText(element, reader);
                if (const auto* reason = std::get_if<Reason>(&fragments)) return *reason;
                auto& parts = gathered.partsByTimestamp[*key];
                parts.kind = hostControl ? TeamsTranscriptMessageKind::hostControl : TeamsTranscriptMessageKind::authored;
                parts.rawContentFragments = std::move(std::get<std::vector<std::string>>(fragments));
                parts.contentWasRead = true;
                const auto frame = reader.frame(element, readTimeout);
                parts.frame = frame ? std::optional(suggestionRect(*frame)) : std::nullopt;
                gathered.bodyTimestamps.insert(*key);
                see(gathered, *key);
                return Continue{};
            }
        }
        const auto children = reader.childrenResult(element, readTimeout);
        if (children.template is<typename AXChildrenReadResult<Element>::Failure>()) return Reason::readFailed;
        if (const auto* available = children.template as<typename AXChildrenReadResult<Element>::Available>()) {
            for (auto child = available->value.rbegin(); child != available->value.rend(); ++child) {
                auto outcome = walkMessageRegion(*child, reader, depth + 1, visitedNodeCount, gathered);
                if (!std::holds_alternative<Continue>(outcome)) return outcome;
            }
        }
        return Continue{};
    }

    // The key after the prefix; absent without the prefix or with nothing after it.
    static std::optional<std::string> keyAfter(std::string_view identifier, std::string_view prefix) {
        if (!identifier.starts_with(prefix) || identifier.size() == prefix.size()) return std::nullopt;
        return std::string(identifier.substr(prefix.size()));
    }

    static void see(Gathered& gathered, const std::string& key) {
        if (gathered.seenTimestamps.insert(key).second) gathered.orderedTimestamps.push_back(key);
    }

    using StaticTextRead = std::variant<std::vector<std::string>, Reason>;

    template <class Element>
    static StaticTextRead collectStaticText(const Element& element, const AXReading<Element>& reader) {
        int visitedNodeCount = 0;
        std::vector<std::string> fragments;
        if (const auto reason = collectStaticTextRecursive(element, reader, 0, visitedNodeCount, fragments)) {
            return *reason;
        }
        return fragments;
    }

    template <class Element>
    static std::optional<Reason> collectStaticTextRecursive(const Element& element, const AXReading<Element>& reader,
                                                            int depth, int& visitedNodeCount,
                                                            std::vector<std::string>& fragments) {
        if (staticTextWalk.exhausted(depth, visitedNodeCount)) return Reason::readFailed;
        ++visitedNodeCount;
        const AXStringReadResult role = reader.stringAttributeResult("AXRole", element, readTimeout);
        if (role.is<AXStringReadResult::Failure>()) return Reason::readFailed;
        if (const auto* value = role.as<AXStringReadResult::Available>(); value && value->value == "AXStaticText") {
            const AXStringReadResult text = reader.stringAttributeResult("AXValue", element, readTimeout);
            if (text.is<AXStringReadResult::Failure>()) return Reason::readFailed;
            if (const auto* available = text.as<AXStringReadResult::Available>()) fragments.push_back(available->value);
            return std::nullopt;
        }
        const auto children = reader.childrenResult(element, readTimeout);
        if (children.template is<typename AXChildrenReadResult<Element>::Failure>()) return Reason::readFailed;
        if (const auto* available = children.template as<typename AXChildrenReadResult<Element>::Available>()) {
            for (const auto& child : available->value) {
                if (auto reason = collectStaticTextRecursive(child, reader, depth + 1, visitedNodeCount, fragments)) {
                    return reason;
                }
            }
        }
        return std::nullopt;
    }
};

}  // namespace corvaline
