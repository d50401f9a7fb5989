#pragma once

// Reads the conversation above the ChatGPT composer as completed turns, oldest first, and proves
// what it returns: every part of the walk was read and understood, or the read is unavailable
// with its reason. No partial transcript is ever returned.
//
// A turn is owned by a speaker marker, a screen-reader-only heading ("You said:", "ChatGPT
// said:"). Two layouts are understood: nested turns, each an element whose direct children hold
// exactly one marker; and the desktop app's flattened layout, one flat list of children of an
// "AXUnknown" element with the class "contents", each turn closed by its actions toolbar.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/CaseVariant.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/AgentChat/AgentChatTranscriptRules.h"
#include "SurfaceProductContracts/AgentChatSurfaceProductContract.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvaline {

struct ChatGPTTranscriptValidationRead {
    struct Proven {
        std::vector<AgentTranscriptMessageEvidence> messages;  // in document order, not empty
        bool operator==(const Proven&) const = default;
    };
    struct Unavailable {
        SurfaceContextUnavailableReason reason;
        bool operator==(const Unavailable&) const = default;
    };
    struct ProvenEmpty {
        bool operator==(const ProvenEmpty&) const = default;
    };
    CaseVariant<Proven, Unavailable, ProvenEmpty> value;

    static ChatGPTTranscriptValidationRead proven(std::vector<AgentTranscriptMessageEvidence> messages);
    static ChatGPTTranscriptValidationRead unavailable(SurfaceContextUnavailableReason reason);
    static ChatGPTTranscriptValidationRead provenEmpty();

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }
    bool operator==(const ChatGPTTranscriptValidationRead&) const = default;
};
extern template class CaseVariant<
    ChatGPTTranscriptValidationRead::Proven, ChatGPTTranscriptValidationRead::Unavailable,
    ChatGPTTranscriptValidationRead::ProvenEmpty>;

class ChatGPTTranscriptExtractor final : public AgentChatTranscriptRules {
public:
    ChatGPTTranscriptExtractor() = delete;

    static ChatGPTTranscriptValidationRead read(const std::optional<AXUIElement>& root, const AXUIElement& composer,
                                                const Reader& reader);

    static std::optional<Speaker> semanticSpeakerMarker(std::string_view text);

private:
    struct TraversalState {
        std::vector<AgentTranscriptMessageEvidence> messages{};
        int visited = 0;
        bool sawUnownedTurn = false;
        bool sawUnsupportedStructure = false;
    };

    struct DirectTurnOwner {
        Speaker speaker;
        AXUIElement markerElement;
    };

    struct DirectTurnOwnerResolution {
        enum class Kind { owner,
                          none,
                          unsupported,
                          readFailed };
        Kind kind = Kind::none;
        std::optional<DirectTurnOwner> owner{};
    };

    struct SpeakerMarkerResolution {
        std::optional<Speaker> speaker{};
        bool readFailed = false;
    };

    struct CompletedTurnBoundaryResolution {
        enum class Kind { speaker,
                          none,
                          conflicting,
                          readFailed };
        Kind kind = Kind::none;
        Speaker speaker = Speaker::user;
    };

    enum class FlattenedTurnsResolution { notApplicable,
                                          collected,
                                          unsupported,
                                          readFailed };

    static std::string string(std::string_view attribute, const AXUIElement& element, const Reader& reader);

    static int transcriptRootPriority(const AXUIElement& element, bool isSuppliedRoot, const Reader& reader);

    static bool isComposerBoundaryElement(const AXUIElement& element, std::string_view role, std::string_view subrole,
                                          const Reader& reader);

    static bool shouldSkipTranscriptSubtree(const AXUIElement& element, std::string_view role, const Reader& reader);
    // The composer's own subtree, or one the transcript never reads; reads the subrole.
    static bool outsideTranscript(const AXUIElement& element, std::string_view role, const Reader& reader);

    static bool isTurnContentContainer(const AXUIElement& element, const Reader& reader);

    static bool isSpeakerMarkerCandidate(const AXUIElement& element, std::string_view role, const Reader& reader);

    // Whether the visit budget or the depth has run out; otherwise counts the element.
    static bool exhausted(int depth, TraversalState& state);

    static SpeakerMarkerResolution speakerMarker(const AXUIElement& element, std::string_view role,
                                                 const Reader& reader);

    static CompletedTurnBoundaryResolution completedTurnBoundary(const AXUIElement& element, std::string_view role,
                                                                 std::string_view subrole, const Reader& reader);

    static DirectTurnOwnerResolution directTurnOwner(const std::vector<AXUIElement>& children, const Reader& reader);

    static bool collectOwnedTextOfEach(const std::vector<AXUIElement>& elements, const Reader& reader, int depth,
                                       TraversalState& state, std::vector<TextEntry>& entries);

    static bool collectOwnedTurns(const AXUIElement& element, const Reader& reader, int depth, TraversalState& state);

    static FlattenedTurnsResolution collectFlattenedCompletedTurns(const AXUIElement& element, std::string_view role,
                                                                   const std::vector<AXUIElement>& children,
                                                                   const Reader& reader, int depth,
                                                                   TraversalState& state);

    static bool collectOwnedText(const AXUIElement& element, const Reader& reader, int depth, TraversalState& state,
                                 std::vector<TextEntry>& entries);
};

// The public entry of the same read.
class ChatGPTTranscriptValidation final {
public:
    ChatGPTTranscriptValidation() = delete;

    using Reader = AXReading<AXUIElement>;

    static ChatGPTTranscriptValidationRead read(const std::optional<AXUIElement>& root, const AXUIElement& composer,
                                                const Reader& reader);
};

}  // namespace corvaline
