#pragma once

// Reads the conversation around the Claude composer as completed turns in document order, and
// proves what it returns or says why it cannot. Each turn is recognised by a screen-reader-only
// heading among its children ("You said:", "Claude responded:"); reply content that no marker
// owns makes the whole read unsupported. The text rules are the ChatGPT reader's.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/CaseVariant.h"
#include "SurfaceAdapters/AgentChat/AgentChatTranscriptRules.h"
#include "SurfaceProductContracts/AgentChatSurfaceProductContract.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvaline {

struct ClaudeTranscriptRead {
    struct Messages {
        std::vector<AgentTranscriptMessageEvidence> messages;  // not empty
        bool operator==(const Messages&) const = default;
    };
    struct Empty {
        bool operator==(const Empty&) const = default;
    };
    struct Unavailable {
        SurfaceContextUnavailableReason reason;
        bool operator==(const Unavailable&) const = default;
    };
    CaseVariant<Messages, Empty, Unavailable> value;

    static ClaudeTranscriptRead messages(std::vector<AgentTranscriptMessageEvidence> messages);
    static ClaudeTranscriptRead empty();
    static ClaudeTranscriptRead unavailable(SurfaceContextUnavailableReason reason);

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }
    bool operator==(const ClaudeTranscriptRead&) const = default;
};
extern template class CaseVariant<
    ClaudeTranscriptRead::Messages, ClaudeTranscriptRead::Empty, ClaudeTranscriptRead::Unavailable>;

class ClaudeTranscriptExtractor final {
public:
    ClaudeTranscriptExtractor() = delete;

    using Reader = AXReading<AXUIElement>;

    static constexpr float readTimeout = 0.1f;

    static ClaudeTranscriptRead read(const std::optional<AXUIElement>& root, const AXUIElement& composer,
                                     const Reader& reader);

    static std::optional<AgentChatTranscriptRules::Speaker> semanticSpeakerMarker(std::string_view text);

private:
    using Shared = AgentChatTranscriptRules;
    using Speaker = Shared::Speaker;
    using TextEntry = Shared::TextEntry;

    struct TraversalState {
        std::vector<AgentTranscriptMessageEvidence> messages{};
        int visitedNodeCount = 0;
        bool hasUnownedResponseContent = false;
        bool hasUnsupportedTurnStructure = false;
    };

    struct SpeakerMarkerResolution {
        std::optional<Speaker> speaker{};
        bool readFailed = false;
    };

    static std::string string(std::string_view attribute, const AXUIElement& element, const Reader& reader);

    static int transcriptRootPriority(const AXUIElement& element, std::string_view role, const Reader& reader);

    static bool shouldSkipTranscriptSubtree(const AXUIElement& element, std::string_view role, const Reader& reader);

    static bool isTurnContentContainer(const AXUIElement& element, const Reader& reader);

    static bool exhausted(int depth, TraversalState& state);

    static SpeakerMarkerResolution speakerMarker(const AXUIElement& element, std::string_view role,
                                                 const Reader& reader);

    // Reads an element's children for a walk: none on a failure or more than 120 of them; a leaf
    // answers `leaf`.
    static std::optional<std::vector<AXUIElement>> walkChildren(const AXUIElement& element, const Reader& reader,
                                                                bool& leaf);

    static bool collectOwnedTurns(const AXUIElement& element, const AXUIElement& composer, const Reader& reader,
                                  int depth, TraversalState& state);

    static bool collectOwnedTextOfEach(const std::vector<AXUIElement>& elements, const AXUIElement& composer,
                                       const Reader& reader, int depth, TraversalState& state,
                                       std::vector<TextEntry>& entries);

    static bool collectOwnedText(const AXUIElement& element, const AXUIElement& composer, const Reader& reader,
                                 int depth, TraversalState& state, std::vector<TextEntry>& entries);
};

}  // namespace corvaline
