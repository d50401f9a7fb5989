#pragma once

// The user's draft from the ChatGPT composer's "AXValue". The value is usually the draft itself,
// but an empty composer may report its placeholder decoration, the editor may report a trailing
// space as U+00A0, and in Safari a trailing line feed may be a sentinel the caret stands before.
// Each case is recognised from the value, the selection and the composer's subtree; a value that
// cannot be explained safely gives no draft at all.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/SharedText.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"
#include "SurfaceAdapters/Candidates/DOMClassText.h"
#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTFocusedEditableFinder.h"
#include "SurfaceAdapters/Candidates/SurfaceTextRange.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvaline {

// A selection in UTF-16 offsets of the composer's text.
using ChatGPTTextRange = SurfaceTextRange;

// How a draft ending in a line break shows in "AXValue": as real text, or (Safari) followed by a
// sentinel line feed that is not part of the draft.
enum class ChatGPTTerminalNewlineRepresentation { none,
                                                  staticTextSentinel };

// Which rule derived the draft from "AXValue"; the case names are the raw values.
enum class ChatGPTComposeDraftRepresentation {
    exactAXValue,
    emptyPlaceholderDecoration,
    terminalNewlineSentinelRemoved,
    terminalProseMirrorNonbreakingSpaceNormalized,
};
std::string_view name(ChatGPTComposeDraftRepresentation representation);
std::optional<ChatGPTComposeDraftRepresentation> chatGPTComposeDraftRepresentation(std::string_view rawValue);

struct ChatGPTComposeDraft {
    // The raw draft's own buffer when it is the exact value.
    SharedText draft;
    ChatGPTComposeDraftRepresentation representation = ChatGPTComposeDraftRepresentation::exactAXValue;
    bool operator==(const ChatGPTComposeDraft&) const = default;
};

class ChatGPTComposeDraftExtractor final {
public:
    ChatGPTComposeDraftExtractor() = delete;

    using Reader = AXReading<AXUIElement>;

    static constexpr float readTimeout = 0.1f;

    static std::optional<ChatGPTComposeDraft> read(const SharedText& rawDraft, const ChatGPTTextRange& selectedRange,
                                                   const FocusedEditableCandidate& candidate,
                                                   ChatGPTTerminalNewlineRepresentation terminalNewlineRepresentation,
                                                   const Reader& reader);

    // The element's classes, every entry split at white space, lower-cased; none when the
    // attribute reads neither as a list nor as a text.
    static std::optional<std::vector<std::string>> normalizedDOMClasses(const AXUIElement& element,
                                                                        const Reader& reader);

    // The text of an element that is, or wraps through a chain of only children, one static text,
    // looking at most `remainingWrapperDepth` levels below it.
    static std::optional<std::string> exactSoleStaticText(const AXUIElement& element, const Reader& reader,
                                                          int remainingWrapperDepth);

private:
    struct PlaceholderDecorationRead {
        bool unreadable = false;
        std::optional<std::string> text{};  // the decoration's text; none without a decoration
    };

    // The text's UTF-16 length is the one it keeps.
    static bool caretCollapsedAtEnd(const ChatGPTTextRange& range, const SharedText& text);

    static PlaceholderDecorationRead placeholderDecoration(const AXUIElement& composer, const Reader& reader);
};

}  // namespace corvaline
