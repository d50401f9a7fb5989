#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTComposeDraftExtractor.h"

#include <array>

namespace corvaline {

std::string_view name(ChatGPTComposeDraftRepresentation representation) {
    using Representation = ChatGPTComposeDraftRepresentation;
    switch (representation) {
        case Representation::exactAXValue: return "exactAXValue";
        case Representation::emptyPlaceholderDecoration: return "emptyPlaceholderDecoration";
        case Representation::terminalNewlineSentinelRemoved: return "terminalNewlineSentinelRemoved";
        case Representation::terminalProseMirrorNonbreakingSpaceNormalized:
            return "terminalProseMirrorNonbreakingSpaceNormalized";
    }
    return "exactAXValue";
}

std::optional<ChatGPTComposeDraftRepresentation> chatGPTComposeDraftRepresentation(std::string_view rawValue) {
    using Representation = ChatGPTComposeDraftRepresentation;
    for (const auto value : std::array{Representation::exactAXValue, Representation::emptyPlaceholderDecoration,
                                       Representation::terminalNewlineSentinelRemoved,
                                       Representation::terminalProseMirrorNonbreakingSpaceNormalized}) {
        if (name(value) == rawValue) return value;
    }
    return std::nullopt;
}

std::optional<ChatGPTComposeDraft> ChatGPTComposeDraftExtractor::read(
    const SharedText& rawDraft, const ChatGPTTextRange& selectedRange, const FocusedEditableCandidate& candidate,
    ChatGPTTerminalNewlineRepresentation terminalNewlineRepresentation, const Reader& reader) {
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
        const SharedText withoutSentinel = rawDraft.substr(0, rawDraft.size() - 1);
        if (caretCollapsedAtEnd(selectedRange, withoutSentinel)) {
            const auto sole = exactSoleStaticText(candidate.element, reader, 2);
            if (sole && SuggestionTextBytes::equals(*sole, withoutSentinel)) {
                return ChatGPTComposeDraft{withoutSentinel, Representation::terminalNewlineSentinelRemoved};
            }
        }
    }
    return ChatGPTComposeDraft{rawDraft, Representation::exactAXValue};
}

std::optional<std::vector<std::string>> ChatGPTComposeDraftExtractor::normalizedDOMClasses(const AXUIElement& element,
                                                                                           const Reader& reader) {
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

std::optional<std::string> ChatGPTComposeDraftExtractor::exactSoleStaticText(const AXUIElement& element,
                                                                             const Reader& reader,
                                                                             int remainingWrapperDepth) {
    if (reader.stringAttribute("AXRole", element, readTimeout).value_or("") == "AXStaticText") {
        return reader.stringAttribute("AXValue", element, readTimeout);
    }
    if (remainingWrapperDepth <= 0) return std::nullopt;
    const auto children = reader.childrenResult(element, readTimeout).availableValue();
    if (!children || children->size() != 1) return std::nullopt;
    return exactSoleStaticText(children->front(), reader, remainingWrapperDepth - 1);
}

bool ChatGPTComposeDraftExtractor::caretCollapsedAtEnd(const ChatGPTTextRange& range, const SharedText& text) {
    return range.length == 0 && range.location == static_cast<int64_t>(text.utf16Length());
}

ChatGPTComposeDraftExtractor::PlaceholderDecorationRead ChatGPTComposeDraftExtractor::placeholderDecoration(
    const AXUIElement& composer, const Reader& reader) {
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

}  // namespace corvaline
