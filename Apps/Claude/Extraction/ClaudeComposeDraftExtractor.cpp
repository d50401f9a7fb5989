#include "Apps/Claude/Extraction/ClaudeComposeDraftExtractor.h"

namespace corvaline {

std::string_view name(ClaudeComposeDraftRepresentation representation) {
    return representation == ClaudeComposeDraftRepresentation::exactAXValue ? "exactAXValue" : "emptyEditorDecoration";
}

std::optional<ClaudeComposeDraftRepresentation> claudeComposeDraftRepresentation(std::string_view rawValue) {
    if (rawValue == "exactAXValue") return ClaudeComposeDraftRepresentation::exactAXValue;
    if (rawValue == "emptyEditorDecoration") return ClaudeComposeDraftRepresentation::emptyEditorDecoration;
    return std::nullopt;
}

std::optional<ClaudeComposeDraftRead> ClaudeComposeDraftExtractor::read(
    const std::string& rawDraft, const ClaudeTextRange& selectedRange,
    const ClaudeFocusedEditableFinder::FocusedEditableCandidate& candidate, const Reader& reader) {
    using Representation = ClaudeComposeDraftRepresentation;
    if (rawDraft.empty()) return ClaudeComposeDraftRead{"", Representation::exactAXValue};
    // Typing anywhere but at the very start costs no decoration read.
    if (selectedRange.location != 0 || selectedRange.length != 0) {
        return ClaudeComposeDraftRead{rawDraft, Representation::exactAXValue};
    }
    const auto decoration = emptyEditorDecoration(candidate.element, reader);
    switch (decoration.kind) {
        case Decoration::Kind::unreadable: return std::nullopt;
        case Decoration::Kind::notDecorated: return ClaudeComposeDraftRead{rawDraft, Representation::exactAXValue};
        case Decoration::Kind::decoratedEmpty:
            if (rawDraft == "\n") return ClaudeComposeDraftRead{"", Representation::emptyEditorDecoration};
            return std::nullopt;
        case Decoration::Kind::decoratedText:
            if (rawDraft == decoration.text + "\n")
                return ClaudeComposeDraftRead{"", Representation::emptyEditorDecoration};
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> ClaudeComposeDraftExtractor::normalizedDOMClasses(const AXUIElement& element,
                                                                                          const Reader& reader) {
    std::vector<std::string> classes;
    if (const auto list = reader.stringListAttribute("AXDOMClassList", element, readTimeout)) {
        for (const auto& entry : *list) {
            for (auto& piece : DOMClassText::splitAtWhiteSpace(entry)) classes.push_back(std::move(piece));
        }
        return classes;
    }
    const auto single = reader.stringAttribute("AXDOMClassList", element, readTimeout);
    if (!single) return std::nullopt;
    return DOMClassText::splitAtWhiteSpace(*single);
}

bool ClaudeComposeDraftExtractor::isTrailingBreakClass(std::string_view name) {
    return text::lowercased(name) == "prosemirror-trailingbreak";
}

bool ClaudeComposeDraftExtractor::has(const std::vector<std::string>& classes, std::string_view name) {
    return std::find(classes.begin(), classes.end(), name) != classes.end();
}

bool ClaudeComposeDraftExtractor::isEmptyEditorParagraph(const std::vector<std::string>& classes) {
    return has(classes, "is-empty") && has(classes, "is-editor-empty") &&
           std::any_of(classes.begin(), classes.end(), [](const std::string& name) {
               return name.find("content-[attr(data-placeholder)]") != std::string::npos;
           });
}

ClaudeComposeDraftExtractor::Decoration ClaudeComposeDraftExtractor::emptyEditorDecoration(const AXUIElement& composer,
                                                                                           const Reader& reader) {
    using Kind = Decoration::Kind;
    const auto children = reader.childrenResult(composer, readTimeout).availableValue();
    if (!children) return {Kind::unreadable};
    bool someClassesUnreadable = false;
    size_t decorated = 0;
    for (const auto& child : *children) {
        const auto classes = normalizedDOMClasses(child, reader);
        if (!classes) {
            someClassesUnreadable = true;
        } else if (isEmptyEditorParagraph(*classes)) {
            ++decorated;
        }
    }
    if (decorated == 0) return {someClassesUnreadable ? Kind::unreadable : Kind::notDecorated};
    if (children->size() != 1 || decorated != 1) return {Kind::unreadable};

    const auto parts = reader.childrenResult(children->front(), readTimeout).availableValue();
    if (!parts) return {Kind::unreadable};
    std::vector<AXUIElement> breaks;
    std::vector<AXUIElement> rest;
    for (const auto& part : *parts) {
        const auto classes = normalizedDOMClasses(part, reader);
        if (!classes) return {Kind::unreadable};
        const bool isBreak = std::any_of(classes->begin(), classes->end(),
                                         [](const std::string& name) { return isTrailingBreakClass(name); });
        (isBreak ? breaks : rest).push_back(part);
    }
    if (breaks.size() != 1 || staticTextShape(breaks.front(), reader, 2).kind != StaticTextShape::Kind::none) {
        return {Kind::unreadable};
    }
    if (rest.empty()) return {Kind::decoratedEmpty};
    if (rest.size() == 1) {
        auto shape = staticTextShape(rest.front(), reader, 2);
        if (shape.kind == StaticTextShape::Kind::text && !shape.text.empty()) {
            return {Kind::decoratedText, std::move(shape.text)};
        }
    }
    return {Kind::unreadable};
}

ClaudeComposeDraftExtractor::StaticTextShape ClaudeComposeDraftExtractor::staticTextShape(const AXUIElement& element,
                                                                                          const Reader& reader,
                                                                                          int remainingDepth) {
    using Kind = StaticTextShape::Kind;
    if (reader.stringAttribute("AXRole", element, readTimeout) == std::optional<std::string>("AXStaticText")) {
        auto value = reader.stringAttribute("AXValue", element, readTimeout);
        if (!value) return {Kind::unreadable};
        return {Kind::text, std::move(*value)};
    }
    if (remainingDepth < 1) return {Kind::unreadable};
    const auto read = reader.childrenResult(element, readTimeout);
    if (read.is<AXChildrenReadResult<AXUIElement>::NoValue>()) return {Kind::none};
    const auto children = read.availableValue();
    if (!children) return {Kind::unreadable};
    std::optional<std::string> found;
    for (const auto& child : *children) {
        auto shape = staticTextShape(child, reader, remainingDepth - 1);
        if (shape.kind == Kind::none) continue;
        if (shape.kind != Kind::text) return shape;
        if (found) return {Kind::multiple};
        found = std::move(shape.text);
    }
    if (!found) return {Kind::none};
    return {Kind::text, std::move(*found)};
}

}  // namespace corvaline
