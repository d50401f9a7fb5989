#pragma once

// The focused Codex writing field of the OpenAI desktop app: the task composer or a comment
// editor on a passage of a reply. The OpenAI desktop surface router names the focused editable
// and proves the route; this finder only checks and describes that one element and, for the task
// composer when asked, locates the thread that belongs to it. Pure reads; the calling task's
// cancellation is polled before and after the router's resolution, at the start of the candidate
// test and at every step of the scope search.

#include "Accessibility/AXReading.h"
#include "Platform/Core/Concurrency/Task.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Placement/SurfaceRectRules.h"
#include "SurfaceAdapters/Codex/NativeMac/Extraction/CodexTranscriptScopeResolver.h"
#include "SurfaceAdapters/Common/OpenAIDesktop/NativeMac/Extraction/OpenAIDesktopSurfaceRouter.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvaline {

class CodexFocusedEditableFinder final {
public:
    CodexFocusedEditableFinder() = delete;

    static constexpr float readTimeout = 0.1f;

    // Texts that do not read are empty.
    template <class Element>
    struct FocusedEditableCandidate {
        Element element;
        std::optional<CodexTranscriptScope<Element>> transcriptScope{};  // task composer, when asked for
        std::string role{};                                               // always "AXTextArea"
        std::string subrole{};
        std::string description{};
        std::string title{};
        std::string placeholder{};  // "AXPlaceholderValue", else "AXPlaceholder"
        std::string identifier{};
        std::string help{};
        std::string domIdentifier{};
        std::vector<std::string> domClasses{};
        SuggestionRect frame{};  // finite and non-empty
        OpenAIDesktopWritingTarget writingTarget = OpenAIDesktopWritingTarget::taskComposer;
        std::optional<std::string> responseAnnotationIdentity{};  // a comment editor's, from the router
        bool taskTranscriptIsProvenEmpty = false;                 // the composer of the new-task page

        std::optional<Element> transcriptRoot() const {
            if (!transcriptScope) return std::nullopt;
            return transcriptScope->transcriptRoot;
        }
    };

    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> find(const std::optional<Element>& root,
                                                                 const AXReading<Element>& reader,
                                                                 bool includeTaskTranscriptScope) {
        if (isCurrentTaskCancelled() || !root) return std::nullopt;
        const auto resolution = OpenAIDesktopSurfaceRouter::resolution<Element>(root, reader);
        if (isCurrentTaskCancelled() || resolution.route != OpenAIDesktopSurfaceRoute::codex ||
            !resolution.writingTarget || !resolution.focusedEditable) {
            return std::nullopt;
        }
        return candidate(*resolution.focusedEditable, reader, true, resolution.codexTranscriptBoundary,
                         *resolution.writingTarget, resolution.responseAnnotationIdentity, includeTaskTranscriptScope,
                         resolution.routeProofVariant == OpenAIDesktopRouteProofVariant::codexNewTaskHomeLandmarkMain);
    }

    // The tests and reads for one element.
    template <class Element>
    static std::optional<FocusedEditableCandidate<Element>> candidate(
        const Element& element, const AXReading<Element>& reader, bool focusConfirmed,
        const std::optional<Element>& codexMain, OpenAIDesktopWritingTarget writingTarget,
        const std::optional<std::string>& responseAnnotationIdentity, bool includeTaskTranscriptScope,
        bool taskTranscriptIsProvenEmpty) {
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

        std::optional<CodexTranscriptScope<Element>> scope;
        if (writingTarget == OpenAIDesktopWritingTarget::responseAnnotationComment) {
            if (!responseAnnotationIdentity) return std::nullopt;
        } else if (includeTaskTranscriptScope && !taskTranscriptIsProvenEmpty && codexMain) {
            scope = CodexTranscriptScopeResolver::resolve(element, *codexMain, reader);
        }
        return FocusedEditableCandidate<Element>{
            .element = element,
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

    template <class Element>
    static std::vector<std::string> domClasses(const Element& element, const AXReading<Element>& reader) {
        return CodexTranscriptScopeResolver::domClasses(element, reader);
    }

    static bool hasClass(const std::vector<std::string>& classes, std::string_view name) {
        return std::find(classes.begin(), classes.end(), name) != classes.end();
    }
};

}  // namespace corvaline
