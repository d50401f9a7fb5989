#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsStructuralNodeValidator.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

using Finder = GoogleDocsFocusedEditableFinder;

bool GoogleDocsStructuralNodeValidator::hasValidStructuralNodes(const Finder::FocusedEditableCandidate& candidate,
                                                                GoogleDocsCachedCandidateValidation validation,
                                                                bool validatesInlineStyleControlIdentity,
                                                                const Finder::Reader& reader,
                                                                const Finder::CancellationCheck& isCancelled) {
    const auto cancelled = [&] { return isCancelled && isCancelled(); };
    const auto has = [&](const AXUIElement& element, std::string_view attribute, std::string_view expected) {
        return !cancelled() &&
               reader.stringAttribute(attribute, element, Finder::elementReadTimeout) ==
                   std::optional<std::string>(std::string(expected));
    };
    const auto identified = [&](const std::optional<AXUIElement>& element, std::string_view identifier) {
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

}  // namespace corvaline
