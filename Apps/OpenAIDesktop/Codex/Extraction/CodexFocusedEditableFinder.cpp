#include "Apps/OpenAIDesktop/Codex/Extraction/CodexFocusedEditableFinder.h"

namespace corvaline {

std::optional<CodexFocusedEditableFinder::FocusedEditableCandidate> CodexFocusedEditableFinder::find(
    const std::optional<AXUIElement>& root, const Reader& reader, bool includeTaskTranscriptScope) {
    if (isCurrentTaskCancelled() || !root) return std::nullopt;
    const auto resolution = OpenAIDesktopSurfaceRouter::resolution(root, reader);
    if (isCurrentTaskCancelled() || resolution.route != OpenAIDesktopSurfaceRoute::codex || !resolution.writingTarget ||
        !resolution.focusedEditable) {
        return std::nullopt;
    }
    return candidate(*resolution.focusedEditable, reader, true, resolution.codexTranscriptBoundary,
                     *resolution.writingTarget, resolution.responseAnnotationIdentity, includeTaskTranscriptScope,
                     resolution.routeProofVariant == OpenAIDesktopRouteProofVariant::codexNewTaskHomeLandmarkMain);
}

std::optional<CodexFocusedEditableFinder::FocusedEditableCandidate> CodexFocusedEditableFinder::candidate(
    const AXUIElement& element, const Reader& reader, bool focusConfirmed, const std::optional<AXUIElement>& codexMain,
    OpenAIDesktopWritingTarget writingTarget, const std::optional<std::string>& responseAnnotationIdentity,
    bool includeTaskTranscriptScope, bool taskTranscriptIsProvenEmpty) {
    if (isCurrentTaskCancelled()) return std::nullopt;
    const auto text = [&](std::string_view attribute) {
        return reader.stringAttribute(attribute, element, readTimeout);
    };
    if (text("AXRole") != std::optional<std::string>("AXTextArea")) return std::nullopt;
    const bool focused = reader.boolAttribute("AXFocused", element, readTimeout) == true;
    if (reader.boolAttribute("AXEnabled", element, readTimeout) == false) return std::nullopt;
    if (reader.boolAttribute("AXEditable", element, readTimeout) == false) return std::nullopt;
    if (reader.isAttributeSettable("AXValue", element, readTimeout) != true) return std::nullopt;
    auto domIdentifier = text("AXDOMIdentifier").value_or("");
    auto classes = domClasses(element, reader);
    const bool focusedClass = hasClass(classes, "ProseMirror-focused");
    if (domIdentifier != "prompt-textarea" && !hasClass(classes, "ProseMirror") && !focusedClass) {
        return std::nullopt;
    }
    if (!focusConfirmed && !focused && !focusedClass) return std::nullopt;
    const auto frame = reader.frame(element, readTimeout);
    if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
    auto placeholder = text("AXPlaceholderValue");
    if (!placeholder) placeholder = text("AXPlaceholder");

    std::optional<CodexTranscriptScope> scope;
    if (writingTarget == OpenAIDesktopWritingTarget::responseAnnotationComment) {
        if (!responseAnnotationIdentity) return std::nullopt;
    } else if (includeTaskTranscriptScope && !taskTranscriptIsProvenEmpty && codexMain) {
        scope = CodexTranscriptScopeResolver::resolve(element, *codexMain, reader);
    }
    return FocusedEditableCandidate{.element = element,
                                    .transcriptScope = std::move(scope),
                                    .role = "AXTextArea",
                                    .subrole = text("AXSubrole").value_or(""),
                                    .description = text("AXDescription").value_or(""),
                                    .title = text("AXTitle").value_or(""),
                                    .placeholder = placeholder.value_or(""),
                                    .identifier = text("AXIdentifier").value_or(""),
                                    .help = text("AXHelp").value_or(""),
                                    .domIdentifier = std::move(domIdentifier),
                                    .domClasses = std::move(classes),
                                    .frame = suggestionRect(*frame),
                                    .writingTarget = writingTarget,
                                    .responseAnnotationIdentity = responseAnnotationIdentity,
                                    .taskTranscriptIsProvenEmpty = taskTranscriptIsProvenEmpty};
}

std::vector<std::string> CodexFocusedEditableFinder::domClasses(const AXUIElement& element, const Reader& reader) {
    return CodexTranscriptScopeResolver::domClasses(element, reader);
}

bool CodexFocusedEditableFinder::hasClass(const std::vector<std::string>& classes, std::string_view name) {
    return std::find(classes.begin(), classes.end(), name) != classes.end();
}

}  // namespace corvaline
