#include "Apps/WhatsApp/Extraction/WhatsAppContextTextExtractor.h"

#include "SurfaceAdapters/Reading/AXElementSearch.h"

#include <algorithm>
#include <utility>
#include <variant>

namespace corvaline {

namespace {

using Extractor = WhatsAppContextTextExtractor;
using Evidence = Extractor::Evidence;
using Reason = Extractor::Reason;
using Reader = Extractor::Reader;

using Search = AXElementSearch<Reason>;

enum class Step { continue_,
                  capacityReached,
                  readFailed,
                  unsupportedStructure };

std::variant<std::string, Reason> bubbleText(const AXUIElement& element, const Reader& reader);

std::optional<Reason> reasonOf(Step step) {
    if (step == Step::readFailed) return Reason::readFailed;
    if (step == Step::unsupportedStructure) return Reason::unsupportedStructure;
    return std::nullopt;
}
Step stepOf(Reason reason) { return reason == Reason::readFailed ? Step::readFailed : Step::unsupportedStructure; }

Evidence unavailable(Reason reason) { return Evidence::unavailable(SurfaceContextUnavailability{.reason = reason}); }

std::optional<WhatsAppTranscriptIdentityEvidence> identityInImmediateChildren(const AXUIElement& ancestor,
                                                                              const Reader& reader) {
    const auto children = reader.children(ancestor, Extractor::readTimeout);
    if (!children) return std::nullopt;
    const size_t count = std::min(children->size(), Extractor::identityChildCap);
    for (size_t position = 0; position < count; ++position) {
        const auto& child = (*children)[position];
        if (reader.stringAttribute("AXIdentifier", child, Extractor::readTimeout) !=
            std::optional<std::string>(Extractor::messageTableIdentifier)) {
            continue;
        }
        auto description = reader.stringAttribute("AXDescription", child, Extractor::readTimeout);
        if (!description) return std::nullopt;
        return WhatsAppTranscriptIdentityEvidence{.rawDescription = std::move(*description)};
    }
    return std::nullopt;
}

Search::Outcome findMessageTable(const AXUIElement& element, const Reader& reader, int depth, int& visitedNodeCount) {
    if (Extractor::tableSearch.exhausted(depth, visitedNodeCount)) return Search::CapacityExceeded{};
    ++visitedNodeCount;
    std::optional<Reason> remembered;
    const AXStringReadResult identifier = reader.stringAttributeResult("AXIdentifier", element, Extractor::readTimeout);
    if (const auto* value = identifier.as<AXStringReadResult::Available>();
        value && value->value == Extractor::messageTableIdentifier) {
        return Search::Found{element};
    }
    if (identifier.is<AXStringReadResult::Failure>()) remembered = Reason::readFailed;
    const auto children = reader.childrenResult(element, Extractor::readTimeout);
    if (children.is<AXChildrenReadResult<AXUIElement>::NoValue>()) {
        if (remembered) return *remembered;
        return Search::Missing{};
    }
    if (children.is<AXChildrenReadResult<AXUIElement>::Failure>()) return Reason::readFailed;
    const auto& items = children.as<AXChildrenReadResult<AXUIElement>::Available>()->value;
    if (Extractor::tableSearch.tooWide(items.size())) return Search::CapacityExceeded{};
    for (const auto& child : items) {
        auto search = findMessageTable(child, reader, depth + 1, visitedNodeCount);
        if (std::holds_alternative<Search::Found>(search) || std::holds_alternative<Search::CapacityExceeded>(search)) {
            return search;
        }
        if (const auto* reason = std::get_if<Reason>(&search)) {
            if (!remembered || *reason == Reason::readFailed) remembered = *reason;
        }
    }
    if (remembered) return *remembered;
    return Search::Missing{};
}

// One step of the walk from the last row up; bubbles are not entered.
Step collect(const AXUIElement& element, const Reader& reader, int depth, int& visitedNodeCount,
             std::vector<WhatsAppContextTextBlock>& blocks) {
    if (Extractor::collectionWalk.spent(visitedNodeCount) || blocks.size() >= Extractor::bubbleCapacity)
        return Step::capacityReached;
    ++visitedNodeCount;
    const AXStringReadResult identifier = reader.stringAttributeResult("AXIdentifier", element, Extractor::readTimeout);
    if (identifier.is<AXStringReadResult::Failure>()) return Step::readFailed;
    if (const auto* value = identifier.as<AXStringReadResult::Available>();
        value && value->value == Extractor::bubbleIdentifier) {
        auto text = bubbleText(element, reader);
        if (const auto* reason = std::get_if<Reason>(&text)) return stepOf(*reason);
        const auto frame = reader.frame(element, Extractor::readTimeout);
        blocks.push_back(WhatsAppContextTextBlock{.rawText = std::move(std::get<std::string>(text)),
                                                  .frame = frame ? std::optional(suggestionRect(*frame)) : std::nullopt,
                                                  .proximityRank = 0});
        return Step::continue_;
    }
    const auto children = reader.childrenResult(element, Extractor::readTimeout);
    if (children.is<AXChildrenReadResult<AXUIElement>::Failure>()) return Step::readFailed;
    const auto* available = children.as<AXChildrenReadResult<AXUIElement>::Available>();
    if (!available || available->value.empty()) return Step::continue_;
    if (Extractor::collectionWalk.tooDeep(depth)) return Step::capacityReached;
    for (auto child = available->value.rbegin(); child != available->value.rend(); ++child) {
        const auto step = collect(*child, reader, depth + 1, visitedNodeCount, blocks);
        if (step != Step::continue_) return step;
    }
    return Step::continue_;
}

std::variant<std::string, Reason> bubbleText(const AXUIElement& element, const Reader& reader) {
    const AXStringReadResult description =
        reader.stringAttributeResult("AXDescription", element, Extractor::readTimeout);
    if (const auto* value = description.as<AXStringReadResult::Available>(); value && !value->value.empty()) {
        return value->value;
    }
    const AXStringReadResult text = reader.stringAttributeResult("AXValue", element, Extractor::readTimeout);
    if (text.is<AXStringReadResult::Failure>()) return Reason::readFailed;
    if (const auto* value = text.as<AXStringReadResult::Available>(); value && !value->value.empty()) {
        return value->value;
    }
    if (description.is<AXStringReadResult::Failure>()) return Reason::readFailed;
    return Reason::unsupportedStructure;
}

}  // namespace

std::optional<WhatsAppTranscriptIdentityEvidence> WhatsAppContextTextExtractor::surfaceIdentityContext(
    const AXUIElement& composer, const Reader& reader) {
    auto ancestor = reader.elementAttribute("AXParent", composer, readTimeout);
    for (int step = 0; step < identityAncestorLimit && ancestor; ++step) {
        if (auto identity = identityInImmediateChildren(*ancestor, reader)) return identity;
        ancestor = reader.elementAttribute("AXParent", *ancestor, readTimeout);
    }
    return std::nullopt;
}

WhatsAppContextTextExtractor::Evidence WhatsAppContextTextExtractor::extract(
    const std::optional<AXUIElement>& root, const WhatsAppTranscriptIdentityEvidence& identity, const Reader& reader) {
    if (!root) return unavailable(Reason::sourceMissing);
    int visitedNodeCount = 0;
    const auto search = findMessageTable(*root, reader, 0, visitedNodeCount);
    if (std::holds_alternative<Search::Missing>(search)) return unavailable(Reason::sourceMissing);
    if (std::holds_alternative<Search::CapacityExceeded>(search)) return unavailable(Reason::unsupportedStructure);
    if (const auto* reason = std::get_if<Reason>(&search)) return unavailable(*reason);
    const auto& table = std::get<Search::Found>(search).element;

    const AXStringReadResult description = reader.stringAttributeResult("AXDescription", table, readTimeout);
    if (description.is<AXStringReadResult::Failure>()) return unavailable(Reason::readFailed);
    const auto* read = description.as<AXStringReadResult::Available>();
    // Another chat's table is no context of this composer.
    if (!read || read->value != identity.rawDescription) return unavailable(Reason::unsupportedStructure);

    std::vector<WhatsAppContextTextBlock> blocks;
    bool stoppedAtCapacity = false;
    const auto rows = reader.childrenResult(table, readTimeout);
    if (rows.is<AXChildrenReadResult<AXUIElement>::NoValue>()) {
        return unavailable(Reason::unsupportedStructure);
    }
    if (rows.is<AXChildrenReadResult<AXUIElement>::Failure>()) return unavailable(Reason::readFailed);
    const auto& items = rows.as<AXChildrenReadResult<AXUIElement>::Available>()->value;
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

}  // namespace corvaline
