// A held initial answer on a display-ready surface: promoted when the contract still fits it,
// otherwise replaced by a fresh initial request; and the two tests about silent initial requests.

#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/AutocompleteTextUnit.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

using Session = AutocompleteSession;

namespace {

bool holdsVisibleCharacter(std::string_view text) {
    for (std::string_view character : text::graphemes(text)) {
        if (!AutocompleteTextUnit::isWhitespace(character)) return true;
    }
    return false;
}

}  // namespace

AutocompleteSessionUpdate Session::promoteOrRestartHiddenInitial(const HiddenInitialCandidate& hidden,
                                                                 const WritingAutocompleteContract& writing,
                                                                 const SuggestionSurfaceState& surface,
                                                                 const SuggestionPlacement& placement) {
    const auto restart = [&](AutocompleteCancellationCachePolicy cachePolicy, std::string clearSurfaceID) {
        return startNewInitialRequest(writing, surface, cachePolicy, std::move(clearSurfaceID), placement, false);
    };
    if (!AutocompleteIdentifiers::same(hidden.surfaceID, surface.surfaceID)) {
        return restart(AutocompleteCancellationCachePolicy::invalidateCache, hidden.surfaceID);
    }
    if (surface.revisionId < hidden.revisionId) return AutocompleteSessionUpdate::unchanged();
    if (promptContextMatches(writing, hidden)) {
        // The candidate may be copied out of the state it is promoted from.
        const HiddenInitialCandidate candidate = hidden;
        if (std::optional<AutocompleteSessionUpdate> promoted =
                promoteHiddenInitialIfReady(candidate, writing.prompt(), writing.promptUserDraft(),
                                            writing.promptContextFrameID(), candidate.generationPolicy, surface, placement)) {
            return std::move(*promoted);
        }
    }
    return restart(AutocompleteCancellationCachePolicy::preserveCache, surface.surfaceID);
}

// Until held candidates are judged for promotion, a held candidate is never kept for later: the
// callers restart its initial request for the current contract instead.
bool Session::hiddenInitialCanPromoteLater(const HiddenInitialCandidate&, std::string_view,
                                           const std::optional<std::string>&, const SuggestionSurfaceState&,
                                           const AutocompleteGenerationPolicy&) const {
    return false;
}

// Until held candidates are judged for promotion, the promotion declines, which restarts the
// initial request.
std::optional<AutocompleteSessionUpdate> Session::promoteHiddenInitialIfReady(
    const HiddenInitialCandidate&, std::string_view, std::string_view, const std::optional<std::string>&,
    const AutocompleteGenerationPolicy&, const SuggestionSurfaceState&, const SuggestionPlacement&) {
    return std::nullopt;
}

bool Session::silentInitialIsAllowed(const WritingAutocompleteContract& writing) {
    return holdsVisibleCharacter(writing.prompt());
}

bool Session::shouldImmediatelyReanchorSilentInitialRequest(const WaitingInitial& waiting, std::string_view typedAhead) {
    return waiting.isSilent && text::trimmingWhiteSpaceAndNewlines(waiting.draft).empty() &&
           waiting.requestPromptUserDraft.empty() && holdsVisibleCharacter(typedAhead);
}

}  // namespace corvaline
