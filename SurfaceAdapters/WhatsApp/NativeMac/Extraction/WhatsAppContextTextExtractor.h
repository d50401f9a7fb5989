#pragma once

// The open WhatsApp chat: which chat the composer belongs to (the description of the message
// table found next to it) and the visible message bubbles of that chat's table, from the last
// row up. A table found elsewhere in the window whose description differs belongs to another
// chat and is refused. Main thread, stateless.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Common/Reading/AXTreeWalkBounds.h"
#include "SurfaceProductContracts/Common/SurfaceContextEvidence.h"
#include "SurfaceProductContracts/WhatsApp/WhatsAppSurfaceProductContract.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvaline {

struct WhatsAppContextTextBlock {
    // The description when non-empty, else the value; not trimmed.
    std::string rawText;
    std::optional<SuggestionRect> frame{};
    // 1 for the bubble of the table's last row.
    int64_t proximityRank = 0;
    bool operator==(const WhatsAppContextTextBlock&) const = default;
};

class WhatsAppContextTextExtractor final {
public:
    WhatsAppContextTextExtractor() = delete;

    using Evidence = SurfaceContextEvidence<std::vector<WhatsAppContextTextBlock>>;
    using Reason = SurfaceContextUnavailableReason;

    static constexpr float readTimeout = 0.02f;
    static constexpr std::string_view messageTableIdentifier = "ChatMessagesTableView";
    static constexpr std::string_view bubbleIdentifier = "WAMessageBubbleTableViewCell";
    static constexpr int identityAncestorLimit = 10;
    // The children of each ancestor looked at for the message table.
    static constexpr size_t identityChildCap = 48;
    static constexpr AXTreeWalkBounds tableSearch{.depthLimit = 19, .nodeBudget = 1024, .childCap = 256};
    static constexpr AXTreeWalkBounds collectionWalk{.depthLimit = 7, .nodeBudget = 1024};
    static constexpr size_t bubbleCapacity = 64;

    template <class Element>
    static std::optional<WhatsAppTranscriptIdentityEvidence> surfaceIdentityContext(const Element& composer,
                                                                                     const AXReading<Element>& reader) {
        auto ancestor = reader.elementAttribute("AXParent", composer, readTimeout);
        for (int step = 0; step < identityAncestorLimit && ancestor; ++step) {
            if (auto identity = identityInImmediateChildren(*ancestor, reader)) return identity;
            ancestor = reader.elementAttribute("AXParent", *ancestor, readTimeout);
        }
        return std::nullopt;
    }

    template <class Element>
    static Evidence extract(const std::optional<Element>& root, const WhatsAppTranscriptIdentityEvidence& identity,
                            const AXReading<Element>& reader) {
        if (!root) return unavailable(Reason::sourceMissing);
        int visitedNodeCount = 0;
        const auto search = findMessageTable(*root, reader, 0, visitedNodeCount);
        if (std::holds_alternative<Missing>(search)) return unavailable(Reason::sourceMissing);
        if (std::holds_alternative<CapacityExceeded>(search)) return unavailable(Reason::unsupportedStructure);
        if (const auto* reason = std::get_if<Reason>(&search)) return unavailable(*reason);
        const auto& table = std::get<Found<Element>>(search).table;

        const AXStringReadResult description = reader.stringAttributeResult("AXDescription", table, readTimeout);
        if (description.is<AXStringReadResult::Failure>()) return unavailable(Reason::readFailed);
        const auto* read = description.as<AXStringReadResult::Available>();
        // Another chat's table is no context of this composer.
        if (!read || read->value != identity.rawDescription) return unavailable(Reason::unsupportedStructure);

        std::vector<WhatsAppContextTextBlock> blocks;
        bool stoppedAtCapacity = false;
        const auto rows = reader.childrenResult(table, readTimeout);
        if (rows.template is<typename AXChildrenReadResult<Element>::NoValue>()) {
            return unavailable(Reason::unsupportedStructure);
        }
        if (rows.template is<typename AXChildrenReadResult<Element>::Failure>()) return unavailable(Reason::readFailed);
        const auto& items = rows.template as<typename AXChildrenReadResult<Element>::Available>()->value;
        int collected = 0;
        for (auto row = items.rbegin(); row != items.rend(); ++row) {
            const auto outcome = collect(*row, reader, 0, collected, blocks);
            if (outcome == Step::capacityReached) {
                stoppedAtCapacity = true;
                break;
            }
            if (const auto reason = reasonOf(outcome)) return unavailable(*reason);
        }
        for (size_t position = 0; position < blocks.size(); ++position) {
            blocks[position].proximityRank = static_cast<int64_t>(position) + 1;
        }
        if (stoppedAtCapacity) {
            if (blocks.empty()) return unavailable(Reason::unsupportedStructure);
            return Evidence::partial(std::move(blocks), {}, SurfaceContextOmission::leadingFactsOutsideReadCapacity);
        }
        if (blocks.empty()) return Evidence::provenEmpty({});
        return Evidence::proven(std::move(blocks), {});
    }

private:
    template <class Element>
    struct Found {
        Element table;
    };
    struct Missing {};
    struct CapacityExceeded {};
    template <class Element>
    using MessageTableSearch = std::variant<Found<Element>, Reason, Missing, CapacityExceeded>;

    enum class Step { continue_, capacityReached, readFailed, unsupportedStructure };

    static std::optional<Reason> reasonOf(Step step) {
        if (step == Step::readFailed) return Reason::readFailed;
        if (step == Step::unsupportedStructure) return Reason::unsupportedStructure;
        return std::nullopt;
    }
    static Step stepOf(Reason reason) {
        return reason == Reason::readFailed ? Step::readFailed : Step::unsupportedStructure;
    }

    static Evidence unavailable(Reason reason) {
        return Evidence::unavailable(SurfaceContextUnavailability{.reason = reason});
    }

    template <class Element>
    static std::optional<WhatsAppTranscriptIdentityEvidence> identityInImmediateChildren(
        const Element& ancestor, const AXReading<Element>& reader) {
        const auto children = reader.children(ancestor, readTimeout);
        if (!children) return std::nullopt;
        const size_t count = std::min(children->size(), identityChildCap);
        for (size_t position = 0; position < count; ++position) {
            const auto& child = (*children)[position];
            if (reader.stringAttribute("AXIdentifier", child, readTimeout) != std::optional<std::string>(
                                                                                  messageTableIdentifier)) {
                continue;
            }
            auto description = reader.stringAttribute("AXDescription", child, readTimeout);
            if (!description) return std::nullopt;
            return WhatsAppTranscriptIdentityEvidence{.rawDescription = std::move(*description)};
        }
        return std::nullopt;
    }

    template <class Element>
    static MessageTableSearch<Element> findMessageTable(const Element& element, const AXReading<Element>& reader,
                                                        int depth, int& visitedNodeCount) {
        if (tableSearch.exhausted(depth, visitedNodeCount)) return CapacityExceeded{};
        ++visitedNodeCount;
        std::optional<Reason> remembered;
        const AXStringReadResult identifier = reader.stringAttributeResult("AXIdentifier", element, readTimeout);
        if (const auto* value = identifier.as<AXStringReadResult::Available>();
            value && value->value == messageTableIdentifier) {
            return Found<Element>{element};
        }
        if (identifier.is<AXStringReadResult::Failure>()) remembered = Reason::readFailed;
        const auto children = reader.childrenResult(element, readTimeout);
        if (children.template is<typename AXChildrenReadResult<Element>::NoValue>()) {
            if (remembered) return *remembered;
            return Missing{};
        }
        if (children.template is<typename AXChildrenReadResult<Element>::Failure>()) return Reason::readFailed;
        const auto& items = children.template as<typename AXChildrenReadResult<Element>::Available>()->value;
        if (tableSearch.tooWide(items.size())) return CapacityExceeded{};
        for (const auto& child : items) {
            auto search = findMessageTable(child, reader, depth + 1, visitedNodeCount);
            if (std::holds_alternative<Found<Element>>(search) || std::holds_alternative<CapacityExceeded>(search)) {
                return search;
            }
            if (const auto* reason = std::get_if<Reason>(&search)) {
                if (!remembered || *reason == Reason::readFailed) remembered = *reason;
            }
        }
        if (remembered) return *remembered;
        return Missing{};
    }

    // One step of the walk from the last row up; bubbles are not entered.
    template <class Element>
    static Step collect(const Element& element, const AXReading<Element>& reader, int depth, int& visitedNodeCount,
                        std::vector<WhatsAppContextTextBlock>& blocks) {
        if (collectionWalk.spent(visitedNodeCount) || blocks.size() >= bubbleCapacity) return Step::capacityReached;
        ++visitedNodeCount;
        const AXStringReadResult identifier = reader.stringAttributeResult("AXIdentifier", element, readTimeout);
        if (identifier.is<AXStringReadResult::Failure>()) return Step::readFailed;
        if (const auto* value = identifier.as<AXStringReadResult::Available>(); value && value->value == bubbleIdentifier) {
            auto text = bubbleText(element, reader);
            if (const auto* reason = std::get_if<Reason>(&text)) return stepOf(*reason);
            const auto frame = reader.frame(element, readTimeout);
            blocks.push_back(WhatsAppContextTextBlock{.rawText = std::move(std::get<std::string>(text)),
                                                      .frame = frame ? std::optional(suggestionRect(*frame))
                                                                     : std::nullopt,
                                                      .proximityRank = 0});
            return Step::continue_;
        }
        const auto children = reader.childrenResult(element, readTimeout);
        if (children.template is<typename AXChildrenReadResult<Element>::Failure>()) return Step::readFailed;
        const auto* available = children.template as<typename AXChildrenReadResult<Element>::Available>();
        if (!available || available->value.empty()) return Step::continue_;
        if (collectionWalk.tooDeep(depth)) return Step::capacityReached;
        for (auto child = available->value.rbegin(); child != available->value.rend(); ++child) {
            const auto step = collect(*child, reader, depth + 1, visitedNodeCount, blocks);
            if (step != Step::continue_) return step;
        }
        return Step::continue_;
    }

    template <class Element>
    static std::variant<std::string, Reason> bubbleText(const Element& element, const AXReading<Element>& reader) {
        const AXStringReadResult description = reader.stringAttributeResult("AXDescription", element, readTimeout);
        if (const auto* value = description.as<AXStringReadResult::Available>(); value && !value->value.empty()) {
            return value->value;
        }
        const AXStringReadResult text = reader.stringAttributeResult("AXValue", element, readTimeout);
        if (text.is<AXStringReadResult::Failure>()) return Reason::readFailed;
        if (const auto* value = text.as<AXStringReadResult::Available>(); value && !value->value.empty()) {
            return value->value;
        }
        if (description.is<AXStringReadResult::Failure>()) return Reason::readFailed;
        return Reason::unsupportedStructure;
    }
};

}  // namespace corvaline
