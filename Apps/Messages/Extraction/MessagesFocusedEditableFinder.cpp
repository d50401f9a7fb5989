#include "Apps/Messages/Extraction/MessagesFocusedEditableFinder.h"

#include "SurfaceAdapters/Candidates/BoundedFocusedCandidateSearch.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

namespace corvaline {

using Finder = MessagesFocusedEditableFinder;

std::optional<Finder::FocusedEditableCandidate> Finder::find(const std::optional<AXUIElement>& root,
                                                             const Reader& reader) {
    return BoundedFocusedCandidateSearch::findWith<FocusedEditableCandidate>(root, reader, candidate);
}

std::optional<Finder::FocusedEditableCandidate> Finder::candidate(const AXUIElement& element, const Reader& reader,
                                                                  bool focusConfirmed) {
    constexpr std::string_view role = "AXTextField";
    if (!BoundedFocusedCandidateSearch::passesComposerGate(element, reader, role, focusConfirmed,
                                                           structureReadTimeout)) {
        return std::nullopt;
    }
    const auto frame = reader.frame(element, structureReadTimeout);
    if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
    const auto identifier = reader.stringAttribute("AXIdentifier", element, structureReadTimeout);
    if (identifier != std::optional<std::string>(std::string(composeIdentifier))) return std::nullopt;
    const auto text = [&](std::string_view attribute) {
        return reader.stringAttribute(attribute, element, structureReadTimeout).value_or("");
    };
    return FocusedEditableCandidate{.element = element,
                                    .role = std::string(role),
                                    .description = text("AXDescription"),
                                    .placeholder = text("AXPlaceholderValue"),
                                    .identifier = *identifier,
                                    .help = text("AXHelp"),
                                    .frame = suggestionRect(*frame)};
}

}  // namespace corvaline
