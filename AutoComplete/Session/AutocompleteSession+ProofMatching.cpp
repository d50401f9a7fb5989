// Proof matching beyond the proofs themselves: whether a read belongs to the observation of the
// field's surroundings the work was made for, whether a rendered suggestion may stay on screen
// through a refresh, and how typed text is carried into a prompt's user part.

#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "SuggestionHandoff/SuggestionPlacementCompatibility.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;

bool Session::currentCandidateObservationMatches(const SuggestionSurfaceState& surface) const {
    if (state.is<State::Idle>() || !surface.surroundingContextObservationRevision) return true;
    std::optional<uint64_t> observation;
    if (const WaitingInitial* waiting = state.as<WaitingInitial>()) {
        observation = waiting->requestContext.surroundingContextObservationRevision;
    } else if (const HiddenInitialCandidate* hidden = state.as<HiddenInitialCandidate>()) {
        observation = hidden->surroundingContextObservationRevision;
    } else if (const ActiveSuggestion* active = state.as<ActiveSuggestion>()) {
        observation = active->surroundingContextObservationRevision;
    }
    return observation == surface.surroundingContextObservationRevision;
}

bool sessionrules::canPreserveRenderedDisplayOnSurfaceRefresh(const ActiveSuggestion& active, bool wasDisplaySuspended,
                                                         bool placementChanged, bool suggestionChanged) {
    if (wasDisplaySuspended || placementChanged || suggestionChanged || active.locallyAcceptableDisplayID) return false;
    // What was last resolved must be what the app drew, still fitting where it was drawn.
    if (!active.latestDisplayPlan || !active.renderedDisplayPlan || *active.latestDisplayPlan != *active.renderedDisplayPlan) {
        return false;
    }
    const DisplayPlan& rendered = *active.renderedDisplayPlan;
    return SuggestionRenderedPlacementPreservationCompatibility::isCompatible(active.placement, rendered.fittedPlacement,
                                                                             rendered.requiredInlineWidth);
}

std::optional<Session::InsertionProjection> sessionrules::insertionProjection(std::string_view previousDraft,
                                                                         std::string_view latestDraft,
                                                                         std::string_view promptUserDraft) {
    if (promptUserDraft.empty() || !AutocompleteUTF8Text::hasSuffix(promptUserDraft, previousDraft)) return std::nullopt;
    std::optional<AutocompleteUTF8Text::Insertion> insertion = AutocompleteUTF8Text::insertion(previousDraft, latestDraft);
    if (!insertion) return std::nullopt;
    // The rest of the draft lives in the prompt prefix; typing there needs a new prompt.
    const auto userPartStart = static_cast<int64_t>(previousDraft.size() - promptUserDraft.size());
    if (insertion->utf8Offset < userPartStart) return std::nullopt;
    std::optional<std::string> projected =
        AutocompleteUTF8Text::inserting(insertion->text, insertion->utf8Offset - userPartStart, promptUserDraft);
    if (!projected) return std::nullopt;
    return InsertionProjection{.promptUserDraft = std::move(*projected), .insertedText = std::move(insertion->text)};
}

}  // namespace corvaline
