#include "Apps/WhatsApp/Extraction/WhatsAppFocusedEditableFinder.h"

#include "SurfaceAdapters/Candidates/BoundedFocusedCandidateSearch.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

namespace corvaline {

namespace {

using Finder = WhatsAppFocusedEditableFinder;
using Candidate = Finder::FocusedEditableCandidate;

// The composer's role and identifier, not reported disabled, with a usable frame; focused
// unless a focus report already confirmed it.
std::optional<Candidate> candidate(const AXUIElement& element, const Finder::Reader& reader, bool focusConfirmed) {
    constexpr float readTimeout = Finder::readTimeout;
    if (!BoundedFocusedCandidateSearch::passesComposerGate(element, reader, Finder::composeRole, focusConfirmed,
                                                           readTimeout)) {
        return std::nullopt;
    }
    const auto frame = reader.frame(element, readTimeout);
    if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
    if (reader.stringAttribute("AXIdentifier", element, readTimeout).value_or("") != Finder::composeIdentifier) {
        return std::nullopt;
    }
    return Candidate{.element = element,
                     .role = std::string(Finder::composeRole),
                     .description = reader.stringAttribute("AXDescription", element, readTimeout).value_or(""),
                     .identifier = std::string(Finder::composeIdentifier),
                     .frame = suggestionRect(*frame)};
}

}  // namespace

std::optional<Finder::FocusedEditableCandidate> WhatsAppFocusedEditableFinder::find(
    const std::optional<AXUIElement>& root, const Reader& reader) {
    return BoundedFocusedCandidateSearch::findWith<FocusedEditableCandidate>(root, reader, candidate);
}

}  // namespace corvaline
