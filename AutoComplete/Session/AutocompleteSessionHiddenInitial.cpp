// A held initial answer: whether it can still be shown, the re-anchoring that replaces it by a fresh
// initial request, and the tests about silent initial requests.

#include <variant>

#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/AutocompleteSessionInitialRequests.h"

namespace corvaline {

namespace {

using Session = AutocompleteSession;
using namespace AutocompleteSessionInitialRequests;

}  // namespace

bool Session::hiddenInitialCanPromoteLater(const HiddenInitialCandidate& hidden, std::string_view promptUserDraft,
                                           const std::optional<std::string>& promptContextFrameID,
                                           const SuggestionSurfaceState& surface,
                                           const AutocompleteGenerationPolicy& generationPolicy) const {
    return std::holds_alternative<HiddenInitialJudgement::Accepted>(
        judgeHiddenInitial(hidden, promptUserDraft, promptContextFrameID, surface, generationPolicy).value);
}

AutocompleteSessionUpdate Session::restartDivergedHiddenInitial(const HiddenInitialCandidate& hidden,
                                                                std::string_view prompt, std::string_view promptUserDraft,
                                                                const SuggestionSurfaceState& surface,
                                                                const std::optional<SuggestionPlacement>& placement) {
    const bool suspended = !placement || !surface.canInject;
    AutocompleteModelRequest request = startInitialRequest(
        *this, surface,
        anchorFromPendingContext(pendingPromptContext(hidden), std::string(prompt), std::string(promptUserDraft), placement,
                                 suspended));
    return initialRequestUpdate(std::move(request), AutocompleteCancellationCachePolicy::preserveCache, surface,
                                hidden.surfaceID, decisions({"candidate.dropped", "model.initialRequestReanchored"}));
}

bool Session::silentInitialIsAllowed(const WritingAutocompleteContract& writing) {
    return !isBlank(writing.prompt());
}

bool Session::shouldImmediatelyReanchorSilentInitialRequest(const WaitingInitial& waiting, std::string_view typedAhead) {
    return waiting.isSilent && isBlank(waiting.draft) && waiting.requestPromptUserDraft.empty() && !isBlank(typedAhead);
}

}  // namespace corvaline
