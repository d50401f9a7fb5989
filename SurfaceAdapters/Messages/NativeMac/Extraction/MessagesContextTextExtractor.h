#pragma once

// The conversation transcript of the Messages window, read as the app exposes it: one group
// element per message among the transcript container's children, its description taken whole.

#include "Accessibility/AXReading.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceProductContracts/Messages/MessagesSurfaceProductContract.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {

struct MessagesContextTextBlock {
    MessagesTranscriptBlockKind kind = MessagesTranscriptBlockKind::messageContainer;
    std::string rawDescription;
    std::optional<SuggestionRect> frame{};
    // 1 for the message nearest the compose field.
    int64_t proximityRank = 0;
    bool operator==(const MessagesContextTextBlock&) const = default;
};

struct MessagesTranscriptContext {
    // The transcript container's own description.
    std::optional<std::string> description{};
    // Nearest first.
    std::vector<MessagesContextTextBlock> blocks;
    bool operator==(const MessagesTranscriptContext&) const = default;
};

class MessagesContextTextExtractor final {
public:
    MessagesContextTextExtractor() = delete;

    static constexpr float transcriptReadTimeout = 0.02f;
    static constexpr int maximumSearchDepth = 19;
    static constexpr int maximumVisitedNodes = 699;
    static constexpr size_t maximumSearchChildren = 128;
    static constexpr size_t readWindow = 256;
    static constexpr std::string_view transcriptIdentifier = "TranscriptCollectionView";

    template <class Element>
    static SurfaceContextEvidence<MessagesTranscriptContext> extract(const std::optional<Element>& root,
                                                                    const AXReading<Element>& reader) {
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
            case SearchOutcome::capacityExceeded:
                return unavailable(SurfaceContextUnavailableReason::unsupportedStructure);
            case SearchOutcome::found: break;
        }
        const auto description = reader.stringAttributeResult("AXDescription", *search.found, transcriptReadTimeout);
        if (description.template is<AXStringReadResult::Failure>()) {
            return unavailable(SurfaceContextUnavailableReason::readFailed);
        }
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

private:
    enum class SearchOutcome { found, notFound, readFailed, capacityExceeded };

    template <class Element>
    struct TranscriptSearch {
        SearchOutcome outcome = SearchOutcome::notFound;
        std::optional<Element> found{};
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

    template <class Element>
    static TranscriptSearch<Element> findTranscriptContainer(const Element& element, const AXReading<Element>& reader,
                                                             int depth, int& visitedNodeCount) {
        if (depth > maximumSearchDepth || visitedNodeCount > maximumVisitedNodes) {
            return {SearchOutcome::capacityExceeded};
        }
        ++visitedNodeCount;
        const auto identifier = reader.stringAttributeResult("AXIdentifier", element, transcriptReadTimeout);
        if (identifier.template is<AXStringReadResult::Failure>()) return {SearchOutcome::readFailed};
        if (identifier.availableValue() == std::optional<std::string>(std::string(transcriptIdentifier))) {
            return {SearchOutcome::found, element};
        }
        const auto children = reader.childrenResult(element, transcriptReadTimeout);
        using Children = AXChildrenReadResult<Element>;
        if (children.template is<typename Children::NoValue>()) return {SearchOutcome::notFound};
        if (children.template is<typename Children::Failure>()) return {SearchOutcome::readFailed};
        const auto& items = children.template as<typename Children::Available>()->value;
        if (items.size() > maximumSearchChildren) return {SearchOutcome::capacityExceeded};
        for (const auto& child : items) {
            auto result = findTranscriptContainer(child, reader, depth + 1, visitedNodeCount);
            if (result.outcome != SearchOutcome::notFound) return result;
        }
        return {SearchOutcome::notFound};
    }

    // Absent on a read failure.
    template <class Element>
    static std::optional<MessageCollection> collectMessages(const Element& container,
                                                            const AXReading<Element>& reader) {
        const auto children = reader.childrenResult(container, transcriptReadTimeout);
        using Children = AXChildrenReadResult<Element>;
        const auto* available = children.template as<typename Children::Available>();
        if (!available) return std::nullopt;
        const auto& items = available->value;
        MessageCollection collection;
        collection.exceededReadCapacity = items.size() > readWindow;
        const size_t start = items.size() > readWindow ? items.size() - readWindow : 0;
        for (size_t position = start; position < items.size(); ++position) {
            const auto& child = items[position];
            const auto role = reader.stringAttributeResult("AXRole", child, transcriptReadTimeout);
            if (role.template is<AXStringReadResult::Failure>()) return std::nullopt;
            if (role.availableValue() != std::optional<std::string>("AXGroup")) continue;
            const auto description = reader.stringAttributeResult("AXDescription", child, transcriptReadTimeout);
            if (description.template is<AXStringReadResult::Failure>()) return std::nullopt;
            const auto text = description.availableValue();
            if (!text) continue;
            std::optional<SuggestionRect> frame;
            if (const auto read = reader.frame(child, transcriptReadTimeout)) frame = suggestionRect(*read);
            collection.messages.push_back(RawMessage{.kind = MessagesTranscriptBlockKind::messageContainer,
                                                     .rawDescription = *text,
                                                     .frame = frame});
        }
        return collection;
    }
};

}  // namespace corvaline
