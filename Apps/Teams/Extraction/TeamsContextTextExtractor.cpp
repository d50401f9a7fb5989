#include "Apps/Teams/Extraction/TeamsContextTextExtractor.h"

#include "SurfaceAdapters/Reading/AXElementSearch.h"

#include <map>
#include <set>
#include <utility>
#include <variant>

namespace corvaline {

namespace {

using Extractor = TeamsContextTextExtractor;
using Evidence = Extractor::Evidence;
using Reason = Extractor::Reason;
using Reader = Extractor::Reader;

using Search = AXElementSearch<Reason>;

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

using StaticTextRead = std::variant<std::vector<std::string>, Reason>;

Search::Outcome findChatPaneList(const AXUIElement& element, const Reader& reader, int depth, int& visitedNodeCount);
MessageCollectionResult collectMessages(const AXUIElement& list, const Reader& reader);
MessageCollectionResult assemble(const Gathered& gathered, bool stoppedAtCapacity);
TraversalOutcome walkMessageRegion(const AXUIElement& element, const Reader& reader, int depth, int& visitedNodeCount,
                                   Gathered& gathered);
std::optional<std::string> keyAfter(std::string_view identifier, std::string_view prefix);
void see(Gathered& gathered, const std::string& key);
StaticTextRead collectStaticText(const AXUIElement& element, const Reader& reader);
std::optional<Reason> collectStaticTextRecursive(const AXUIElement& element, const Reader& reader, int depth,
                                                 int& visitedNodeCount, std::vector<std::string>& fragments);

Evidence unavailable(Reason reason) { return Evidence::unavailable(SurfaceContextUnavailability{.reason = reason}); }

Search::Outcome findChatPaneList(const AXUIElement& element, const Reader& reader, int depth, int& visitedNodeCount) {
    if (Extractor::listSearch.tooDeep(depth)) return Reason::unsupportedStructure;
    if (Extractor::listSearch.spent(visitedNodeCount)) return Search::CapacityExceeded{};
    ++visitedNodeCount;
    const AXStringReadResult identifier =
        reader.stringAttributeResult("AXDOMIdentifier", element, Extractor::readTimeout);
    if (identifier.is<AXStringReadResult::Failure>()) return Reason::readFailed;
    if (const auto* value = identifier.as<AXStringReadResult::Available>();
        value && value->value == Extractor::chatPaneListIdentifier) {
        return Search::Found{element};
    }
    const auto children = reader.childrenResult(element, Extractor::readTimeout);
    if (children.is<AXChildrenReadResult<AXUIElement>::NoValue>()) return Search::Missing{};
    if (children.is<AXChildrenReadResult<AXUIElement>::Failure>()) return Reason::readFailed;
    const auto& items = children.as<AXChildrenReadResult<AXUIElement>::Available>()->value;
    if (Extractor::listSearch.tooWide(items.size())) return Search::CapacityExceeded{};
    std::optional<Reason> remembered;
    for (const auto& child : items) {
        auto resolution = findChatPaneList(child, reader, depth + 1, visitedNodeCount);
        if (std::holds_alternative<Search::Found>(resolution) ||
            std::holds_alternative<Search::CapacityExceeded>(resolution)) {
            return resolution;
        }
        // A failed read is the strongest account of why nothing was found.
        if (const auto* reason = std::get_if<Reason>(&resolution);
            reason && (!remembered || *reason == Reason::readFailed)) {
            if (remembered != Reason::readFailed) remembered = *reason;
        }
    }
    if (remembered) return *remembered;
    return Search::Missing{};
}

MessageCollectionResult collectMessages(const AXUIElement& list, const Reader& reader) {
    const auto children = reader.childrenResult(list, Extractor::readTimeout);
    if (children.is<AXChildrenReadResult<AXUIElement>::Failure>()) return Reason::readFailed;
    if (children.is<AXChildrenReadResult<AXUIElement>::NoValue>()) {
        return Reason::unsupportedStructure;
    }
    const auto& regions = children.as<AXChildrenReadResult<AXUIElement>::Available>()->value;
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

TraversalOutcome walkMessageRegion(const AXUIElement& element, const Reader& reader, int depth, int& visitedNodeCount,
                                   Gathered& gathered) {
    if (Extractor::regionWalk.tooDeep(depth)) return Reason::unsupportedStructure;
    if (Extractor::regionWalk.spent(visitedNodeCount)) return CapacityReached{};
    ++visitedNodeCount;
    const AXStringReadResult identifier =
        reader.stringAttributeResult("AXDOMIdentifier", element, Extractor::readTimeout);
    if (identifier.is<AXStringReadResult::Failure>()) return Reason::readFailed;
    if (const auto* value = identifier.as<AXStringReadResult::Available>()) {
        if (const auto key = keyAfter(value->value, Extractor::authorPrefix)) {
            if (!gathered.seenTimestamps.contains(*key) &&
                gathered.bodyTimestamps.size() >= Extractor::messageCapacity) {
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
        if (const auto key = keyAfter(value->value, Extractor::contentPrefix)) {
            const bool hostControl = key->starts_with(Extractor::hostControlKeyPrefix);
            if (!gathered.bodyTimestamps.contains(*key) &&
                gathered.bodyTimestamps.size() >= Extractor::messageCapacity) {
                return CapacityReached{};
            }
            ++gathered.recognizedMessageNodeCount;
            auto fragments = collectStaticText(element, reader);
            if (const auto* reason = std::get_if<Reason>(&fragments)) return *reason;
            auto& parts = gathered.partsByTimestamp[*key];
            parts.kind = hostControl ? TeamsTranscriptMessageKind::hostControl : TeamsTranscriptMessageKind::authored;
            parts.rawContentFragments = std::move(std::get<std::vector<std::string>>(fragments));
            parts.contentWasRead = true;
            const auto frame = reader.frame(element, Extractor::readTimeout);
            parts.frame = frame ? std::optional(suggestionRect(*frame)) : std::nullopt;
            gathered.bodyTimestamps.insert(*key);
            see(gathered, *key);
            return Continue{};
        }
    }
    const auto children = reader.childrenResult(element, Extractor::readTimeout);
    if (children.is<AXChildrenReadResult<AXUIElement>::Failure>()) return Reason::readFailed;
    if (const auto* available = children.as<AXChildrenReadResult<AXUIElement>::Available>()) {
        for (auto child = available->value.rbegin(); child != available->value.rend(); ++child) {
            auto outcome = walkMessageRegion(*child, reader, depth + 1, visitedNodeCount, gathered);
            if (!std::holds_alternative<Continue>(outcome)) return outcome;
        }
    }
    return Continue{};
}

// The key after the prefix; absent without the prefix or with nothing after it.
std::optional<std::string> keyAfter(std::string_view identifier, std::string_view prefix) {
    if (!identifier.starts_with(prefix) || identifier.size() == prefix.size()) return std::nullopt;
    return std::string(identifier.substr(prefix.size()));
}

void see(Gathered& gathered, const std::string& key) {
    if (gathered.seenTimestamps.insert(key).second) gathered.orderedTimestamps.push_back(key);
}

StaticTextRead collectStaticText(const AXUIElement& element, const Reader& reader) {
    int visitedNodeCount = 0;
    std::vector<std::string> fragments;
    if (const auto reason = collectStaticTextRecursive(element, reader, 0, visitedNodeCount, fragments)) {
        return *reason;
    }
    return fragments;
}

std::optional<Reason> collectStaticTextRecursive(const AXUIElement& element, const Reader& reader, int depth,
                                                 int& visitedNodeCount, std::vector<std::string>& fragments) {
    if (Extractor::staticTextWalk.exhausted(depth, visitedNodeCount)) return Reason::readFailed;
    ++visitedNodeCount;
    const AXStringReadResult role = reader.stringAttributeResult("AXRole", element, Extractor::readTimeout);
    if (role.is<AXStringReadResult::Failure>()) return Reason::readFailed;
    if (const auto* value = role.as<AXStringReadResult::Available>(); value && value->value == "AXStaticText") {
        const AXStringReadResult text = reader.stringAttributeResult("AXValue", element, Extractor::readTimeout);
        if (text.is<AXStringReadResult::Failure>()) return Reason::readFailed;
        if (const auto* available = text.as<AXStringReadResult::Available>()) fragments.push_back(available->value);
        return std::nullopt;
    }
    const auto children = reader.childrenResult(element, Extractor::readTimeout);
    if (children.is<AXChildrenReadResult<AXUIElement>::Failure>()) return Reason::readFailed;
    if (const auto* available = children.as<AXChildrenReadResult<AXUIElement>::Available>()) {
        for (const auto& child : available->value) {
            if (auto reason = collectStaticTextRecursive(child, reader, depth + 1, visitedNodeCount, fragments)) {
                return reason;
            }
        }
    }
    return std::nullopt;
}

MessageCollectionResult assemble(const Gathered& gathered, bool stoppedAtCapacity) {
    if (gathered.recognizedMessageNodeCount < 1) return Reason::unsupportedStructure;
    Collected collected{.blocks = {}, .stoppedAtCapacity = stoppedAtCapacity};
    bool passedUnreadContent = false;
    for (const auto& key : gathered.orderedTimestamps) {
        const auto& parts = gathered.partsByTimestamp.at(key);
        if (!parts.contentWasRead) {
            // An author without its content: only the capacity may have cut the rest off.
            if (!stoppedAtCapacity) return Reason::unsupportedStructure;
            passedUnreadContent = true;
            continue;
        }
        if (passedUnreadContent) return Reason::unsupportedStructure;
        collected.blocks.push_back(
            TeamsContextTextBlock{.kind = parts.kind,
                                  .rawAuthorFragments = parts.rawAuthorFragments.value_or(std::vector<std::string>{}),
                                  .rawContentFragments = parts.rawContentFragments.value_or(std::vector<std::string>{}),
                                  .frame = parts.frame,
                                  .proximityRank = static_cast<int64_t>(collected.blocks.size()) + 1});
    }
    if (stoppedAtCapacity && collected.blocks.empty()) return Reason::unsupportedStructure;
    return collected;
}

}  // namespace

Extractor::Evidence TeamsContextTextExtractor::extract(const std::optional<AXUIElement>& root, const Reader& reader) {
    if (!root) return unavailable(Reason::sourceMissing);
    int visitedNodeCount = 0;
    const auto list = findChatPaneList(*root, reader, 0, visitedNodeCount);
    if (const auto* found = std::get_if<Search::Found>(&list)) {
        const auto collected = collectMessages(found->element, reader);
        if (const auto* reason = std::get_if<Reason>(&collected)) return unavailable(*reason);
        const auto& messages = std::get<Collected>(collected);
        if (messages.blocks.empty()) return Evidence::provenEmpty({});
        if (messages.stoppedAtCapacity) {
            return Evidence::partial(messages.blocks, {}, SurfaceContextOmission::leadingFactsOutsideReadCapacity);
        }
        return Evidence::proven(messages.blocks, {});
    }
    if (std::holds_alternative<Search::Missing>(list)) return unavailable(Reason::sourceMissing);
    if (std::holds_alternative<Search::CapacityExceeded>(list)) return unavailable(Reason::unsupportedStructure);
    return unavailable(std::get<Reason>(list));
}

}  // namespace corvaline
