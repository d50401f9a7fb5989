#pragma once

// Re-checks an editor found earlier, with a few attribute reads and no search.

#include "Accessibility/AXReading.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSurfaceHostPolicies.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class GoogleDocsStructuralNodeValidator final {
public:
    GoogleDocsStructuralNodeValidator() = delete;

    using Finder = GoogleDocsFocusedEditableFinder;

    // Any unreadable attribute, and a cancelled task, fail the check.
    template <class Element>
    static bool hasValidStructuralNodes(const Finder::FocusedEditableCandidate<Element>& candidate,
                                        GoogleDocsCachedCandidateValidation validation,
                                        bool validatesInlineStyleControlIdentity, const AXReading<Element>& reader,
                                        const Finder::CancellationCheck& isCancelled) {
        const auto cancelled = [&] { return isCancelled && isCancelled(); };
        const auto has = [&](const Element& element, std::string_view attribute, std::string_view expected) {
            return !cancelled() &&
                   reader.stringAttribute(attribute, element, Finder::elementReadTimeout) ==
                       std::optional<std::string>(std::string(expected));
        };
        const auto identified = [&](const std::optional<Element>& element, std::string_view identifier) {
            return element && has(*element, "AXDOMIdentifier", identifier);
        };
        if (cancelled()) return false;
        switch (validation) {
            case GoogleDocsCachedCandidateValidation::focusedDocumentTextAreaStructure:
                return has(candidate.element, "AXRole", "AXTextArea") &&
                       has(candidate.element, "AXDescription", Finder::documentContentDescription);
            case GoogleDocsCachedCandidateValidation::domIdentifiedEditorStructure: {
                if (!candidate.caretElement || !candidate.pageContentElement || !candidate.fontFamilyElement ||
                    !candidate.fontSizeElement || !candidate.zoomElement) {
                    return false;
                }
                if (!identified(candidate.editorElement, "kix-appview") ||
                    !identified(candidate.caretElement, "kix-current-user-cursor-caret") ||
                    !identified(candidate.fontFamilyElement, "docs-font-family") ||
                    !identified(candidate.fontSizeElement, "fontSizeSelect") ||
                    !identified(candidate.zoomElement, "zoomSelect")) {
                    return false;
                }
                if (cancelled()) return false;
                const auto classes = reader.stringListAttribute("AXDOMClassList", *candidate.pageContentElement,
                                                                Finder::elementReadTimeout);
                if (!classes || std::none_of(classes->begin(), classes->end(), [](const std::string& name) {
                        return name.find(Finder::pageContentClass) != std::string::npos;
                    })) {
                    return false;
                }
                if (!validatesInlineStyleControlIdentity) return true;
                return identified(candidate.boldElement, "boldButton") &&
                       identified(candidate.italicElement, "italicButton") &&
                       identified(candidate.underlineElement, "underlineButton");
            }
        }
        return false;
    }
};

}  // namespace corvaline
