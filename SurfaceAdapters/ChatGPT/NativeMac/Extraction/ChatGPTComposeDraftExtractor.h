#pragma once

// The user's draft from the ChatGPT composer's "AXValue". The value is usually the draft itself,
// but an empty composer may report its placeholder decoration, the editor may report a trailing
// space as U+00A0, and in Safari a trailing line feed may be a sentinel the caret stands before.
// Each case is recognised from the value, the selection and the composer's subtree; a value that
// cannot be explained safely gives no draft at all.

#include "Accessibility/AXReading.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"
#include "SurfaceAdapters/Common/Candidates/DOMClassText.h"
#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTFocusedEditableFinder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvaline {

// A selection in UTF-16 offsets of the composer's text.
struct ChatGPTTextRange {
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const ChatGPTTextRange&) const = default;
};

// How a draft ending in a line break shows in "AXValue": as real text, or (Safari) followed by a
// sentinel line feed that is not part of the draft.
enum class ChatGPTTerminalNewlineRepresentation { none, staticTextSentinel };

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
    std::string draft;
    ChatGPTComposeDraftRepresentation representation = ChatGPTComposeDraftRepresentation::exactAXValue;
    bool operator==(const ChatGPTComposeDraft&) const = default;
};

class ChatGPTComposeDraftExtractor final {
public:
    ChatGPTComposeDraftExtractor() = delete;

    static constexpr float readTimeout = 0.1f;

    template <class Element>
    static std::optional<ChatGPTComposeDraft> read(const std::string& rawDraft, const ChatGPTTextRange& selectedRange,
                                                   const FocusedEditableCandidate<Element>& candidate,
                                                   ChatGPTTerminalNewlineRepresentation terminalNewlineRepresentation,
                                                   const AXReading<Element>& reader) {
        using Representation = ChatGPTComposeDraftRepresentation;
        if (rawDraft.empty()) return ChatGPTComposeDraft{"", Representation::exactAXValue};
        if (selectedRange.location == 0 && selectedRange.length == 0) {
            const auto decoration = placeholderDecoration(candidate.element, reader);
            if (decoration.unreadable) return std::nullopt;
            if (decoration.text) {
                // A composer that shows its placeholder and also holds a value is not trusted.
                if (SuggestionTextBytes::equals(rawDraft, *decoration.text) ||
                    SuggestionTextBytes::equals(rawDraft, *decoration.text + "\n")) {
                    return ChatGPTComposeDraft{"", Representation::emptyPlaceholderDecoration};
                }
                return std::nullopt;
            }
        }
        constexpr std::string_view noBreakSpace = "\u00A0";
        if (caretCollapsedAtEnd(selectedRange, rawDraft) && rawDraft.ends_with(noBreakSpace) &&
            (ChatGPTFocusedEditableFinder::hasClass(candidate.domClasses, "ProseMirror") ||
             ChatGPTFocusedEditableFinder::hasClass(candidate.domClasses, "ProseMirror-focused"))) {
            return ChatGPTComposeDraft{rawDraft.substr(0, rawDraft.size() - noBreakSpace.size()) + " ",
                                       Representation::terminalProseMirrorNonbreakingSpaceNormalized};
        }
        // A CR LF pair is one character, not a line feed.
        if (terminalNewlineRepresentation == ChatGPTTerminalNewlineRepresentation::staticTextSentinel &&
            rawDraft.ends_with('\n') && !rawDraft.ends_with("\r\n")) {
            const std::string withoutSentinel = rawDraft.substr(0, rawDraft.size() - 1);
            if (caretCollapsedAtEnd(selectedRange, withoutSentinel)) {
                const auto sole = exactSoleStaticText(candidate.element, reader, 2);
                if (sole && SuggestionTextBytes::equals(*sole, withoutSentinel)) {
                    return ChatGPTComposeDraft{withoutSentinel, Representation::terminalNewlineSentinelRemoved};
                }
            }
        }
        return ChatGPTComposeDraft{rawDraft, Representation::exactAXValue};
    }

    // The element's classes, every entry split at white space, lower-cased; none when the
    // attribute reads neither as a list nor as a text.
    template <class Element>
    static std::optional<std::vector<std::string>> normalizedDOMClasses(const Element& element,
                                                                        const AXReading<Element>& reader) {
        std::vector<std::string> classes;
        if (const auto list = reader.stringListAttribute("AXDOMClassList", element, readTimeout)) {
            for (const auto& entry : *list) {
                for (auto& piece : DOMClassText::splitAtWhiteSpace(entry)) classes.push_back(std::move(piece));
            }
        } else if (const auto single = reader.stringAttribute("AXDOMClassList", element, readTimeout)) {
            classes = DOMClassText::splitAtWhiteSpace(*single);
        } else {
            return std::nullopt;
        }
        for (auto& piece : classes) piece = text::lowercased(piece);
        return classes;
    }

    // The text of an element that is, or wraps through a chain of only children, one static text,
    // looking at most `remainingWrapperDepth` levels below it.
    template <class Element>
    static std::optional<std::string> exactSoleStaticText(const Element& element, const AXReading<Element>& reader,
                                                          int remainingWrapperDepth) {
        if (reader.stringAttribute("AXRole", element, readTimeout).value_or("") == "AXStaticText") {
            return reader.stringAttribute("AXValue", element, readTimeout);
        }
        if (remainingWrapperDepth <= 0) return std::nullopt;
        const auto children = reader.childrenResult(element, readTimeout).availableValue();
        if (!children || children->size() != 1) return std::nullopt;
        return exactSoleStaticText(children->front(), reader, remainingWrapperDepth - 1);
    }

private:
    struct PlaceholderDecorationRead {
        bool unreadable = false;
        std::optional<std::string> text{};  // the decoration's text; none without a decoration
    };

    static bool caretCollapsedAtEnd(const ChatGPTTextRange& range, std::string_view text) {
        return range.length == 0 && range.location == static_cast<int64_t>(text::utf16Length(text));
    }

    template <class Element>
    static PlaceholderDecorationRead placeholderDecoration(const Element& composer, const AXReading<Element>& reader) {
        const auto children = reader.childrenResult(composer, readTimeout).availableValue();
        if (!children) return {.unreadable = true};
        bool everyClassListRead = true;
        size_t decorations = 0;
        for (const auto& child : *children) {
            const auto classes = normalizedDOMClasses(child, reader);
            if (!classes) {
                everyClassListRead = false;
            } else if (*classes == std::vector<std::string>{"placeholder"}) {
                ++decorations;
            }
        }
        if (decorations == 0) return {.unreadable = !everyClassListRead};
        if (children->size() != 1 || decorations != 1) return {.unreadable = true};
        auto text = exactSoleStaticText(children->front(), reader, 2);
        if (!text) return {.unreadable = true};
        return {.unreadable = false, .text = std::move(text)};
    }
};

}  // namespace corvaline
