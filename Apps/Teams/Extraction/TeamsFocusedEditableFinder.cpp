#include "Apps/Teams/Extraction/TeamsFocusedEditableFinder.h"

#include "SurfaceAdapters/Candidates/BoundedFocusedCandidateSearch.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <utility>

namespace corvaline {

namespace {

using Finder = TeamsFocusedEditableFinder;

}  // namespace

std::optional<Finder::FocusedEditableCandidate> Finder::find(const std::optional<AXUIElement>& root,
                                                             const Reader& reader) {
    return BoundedFocusedCandidateSearch::findWith<FocusedEditableCandidate>(root, reader, candidate);
}

std::optional<Finder::FocusedEditableCandidate> Finder::candidate(const AXUIElement& element, const Reader& reader,
                                                                  bool focusConfirmed) {
    if (!BoundedFocusedCandidateSearch::passesComposerGate(element, reader, composeRole, focusConfirmed,
                                                           readTimeout)) {
        return std::nullopt;
    }
    if (reader.boolAttribute("AXEditable", element, readTimeout) == false) return std::nullopt;
    const auto frame = reader.frame(element, readTimeout);
    if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
    auto description = reader.stringAttribute("AXDescription", element, readTimeout).value_or("");
    auto title = reader.stringAttribute("AXTitle", element, readTimeout).value_or("");
    auto placeholder = reader.stringAttribute("AXPlaceholderValue", element, readTimeout).value_or("");
    auto domIdentifier = reader.stringAttribute("AXDOMIdentifier", element, readTimeout).value_or("");
    return FocusedEditableCandidate{.element = element,
                                    .role = std::string(composeRole),
                                    .description = std::move(description),
                                    .title = std::move(title),
                                    .placeholder = std::move(placeholder),
                                    .domIdentifier = std::move(domIdentifier),
                                    .chromeAXNodeID = reader.stringAttribute("ChromeAXNodeId", element, readTimeout),
                                    .frame = suggestionRect(*frame)};
}

}  // namespace corvaline
