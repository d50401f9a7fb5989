#include "Apps/Messages/Extraction/MessagesContextTextExtractor.h"

#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

namespace corvaline {

namespace {

using Extractor = MessagesContextTextExtractor;
using Reader = AXReading<AXUIElement>;

enum class SearchOutcome { found,
                           notFound,
                           readFailed,
                           capacityExceeded };

struct TranscriptSearch {
    SearchOutcome outcome = SearchOutcome::notFound;
    std::optional<AXUIElement> found{};
};

struct RawMessage {
    MessagesTranscriptBlockKind kind = MessagesTranscriptBlockKind::messageContainer;
    std::string rawDescription;
    std::optional<SuggestionRect> frame{};
};

struct MessageCollection {
    std::vector<RawMessage> messages;
    bool exceededReadCapacity = false;
};

TranscriptSearch findTranscriptContainer(const AXUIElement& element, const Reader& reader, int depth,
                                         int& visitedNodeCount) {
    if (depth > Extractor::maximumSearchDepth || visitedNodeCount > Extractor::maximumVisitedNodes) {
        return {SearchOutcome::capacityExceeded};
    }
    ++visitedNodeCount;
    const auto identifier = reader.stringAttributeResult("AXIdentifier", element, Extractor::transcriptReadTimeout);
    if (identifier.is<AXStringReadResult::Failure>()) return {SearchOutcome::readFailed};
    if (identifier.availableValue() == std::optional<std::string>(std::string(Extractor::transcriptIdentifier))) {
        return {SearchOutcome::found, element};
    }
    const auto children = reader.childrenResult(element, Extractor::transcriptReadTimeout);
    using Children = AXChildrenReadResult<AXUIElement>;
    if (children.is<Children::NoValue>()) return {SearchOutcome::notFound};
    if (children.is<Children::Failure>()) return {SearchOutcome::readFailed};
    const auto& items = children.as<Children::Available>()->value;
    if (items.size() > Extractor::maximumSearchChildren) return {SearchOutcome::capacityExceeded};
    for (const auto& child : items) {
        auto result = findTranscriptContainer(child, reader, depth + 1, visitedNodeCount);
        if (result.outcome != SearchOutcome::notFound) return result;
    }
    return {SearchOutcome::notFound};
}

// Absent on a read failure.
std::optional<MessageCollection> collectMessages(const AXUIElement& container, const Reader& reader) {
    const auto children = reader.childrenResult(container, Extractor::transcriptReadTimeout);
    using Children = AXChildrenReadResult<AXUIElement>;
    const auto* available = children.as<Children::Available>();
    if (!available) return std::nullopt;
    const auto& items = available->value;
    MessageCollection collection;
    collection.exceededReadCapacity = items.size() > Extractor::readWindow;
    const size_t start = items.size() > Extractor::readWindow ? items.size() - Extractor::readWindow : 0;
    for (size_t position = start; position < items.size(); ++position) {
        const auto& child = items[position];
        const auto role = reader.stringAttributeResult("AXRole", child, Extractor::transcriptReadTimeout);
        if (role.is<AXStringReadResult::Failure>()) return std::nullopt;
        if (role.availableValue() != std::optional<std::string>("AXGroup")) continue;
        const auto description = reader.stringAttributeResult("AXDescription", child, Extractor::transcriptReadTimeout);
        if (description.is<AXStringReadResult::Failure>()) return std::nullopt;
        const auto text = description.availableValue();
        if (!text) continue;
        std::optional<SuggestionRect> frame;
        if (const auto read = reader.frame(child, Extractor::transcriptReadTimeout)) frame = suggestionRect(*read);
        collection.messages.push_back(
            RawMessage{.kind = MessagesTranscriptBlockKind::messageContainer, .rawDescription = *text, .frame = frame});
    }
    return collection;
}

}  // namespace

SurfaceContextEvidence<MessagesTranscriptContext> MessagesContextTextExtractor::extract(
    const std::optional<AXUIElement>& root, const AXReading<AXUIElement>& reader) {
    using Evidence = SurfaceContextEvidence<MessagesTranscriptContext>;
    const auto unavailable = [](SurfaceContextUnavailableReason reason) {
        return Evidence::unavailable(SurfaceContextUnavailability{reason});
    };
    if (!root) return unavailable(SurfaceContextUnavailableReason::sourceMissing);
    int visited = 0;
    const auto search = findTranscriptContainer(*root, reader, 0, visited);
    switch (search.outcome) {
        case SearchOutcome::notFound: return unavailable(SurfaceContextUnavailableReason::sourceMissing);
        case SearchOutcome::readFailed: return unavailable(SurfaceContextUnavailableReason::readFailed);
        case SearchOutcome::capacityExceeded: return unavailable(SurfaceContextUnavailableReason::unsupportedStructure);
        case SearchOutcome::found: break;
    }
    const auto description = reader.stringAttributeResult("AXDescription", *search.found, transcriptReadTimeout);
    if (description.is<AXStringReadResult::Failure>()) return unavailable(SurfaceContextUnavailableReason::readFailed);
    const auto collection = collectMessages(*search.found, reader);
    if (!collection) return unavailable(SurfaceContextUnavailableReason::readFailed);
    if (collection->messages.empty()) {
        return collection->exceededReadCapacity ? unavailable(SurfaceContextUnavailableReason::unsupportedStructure)
                                                : Evidence::provenEmpty(SurfaceContextReadProof{});
    }
    MessagesTranscriptContext context{.description = description.availableValue(), .blocks = {}};
    int64_t rank = 0;
    for (auto message = collection->messages.rbegin(); message != collection->messages.rend(); ++message) {
        context.blocks.push_back(MessagesContextTextBlock{.kind = message->kind,
                                                          .rawDescription = message->rawDescription,
                                                          .frame = message->frame,
                                                          .proximityRank = ++rank});
    }
    if (collection->exceededReadCapacity) {
        return Evidence::partial(std::move(context), SurfaceContextReadProof{},
                                 SurfaceContextOmission::leadingFactsOutsideReadCapacity);
    }
    return Evidence::proven(std::move(context), SurfaceContextReadProof{});
}

}  // namespace corvaline
