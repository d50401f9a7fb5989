// Typing into the ghost text: consuming what the user or a Tab acceptance typed from the visible
// suggestion and from the authorization ledger.

#include <string>
#include <string_view>
#include <vector>

#include "AutoComplete/Session/AutocompleteSession.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {

namespace {

using Session = AutocompleteSession;

// The visible text is matched character by character under canonical equivalence, as the user
// sees it; the number of characters matched, or none.
std::optional<std::size_t> visiblePrefixCharacterCount(std::string_view prefix, std::string_view visible) {
    const std::vector<std::string_view> prefixCharacters = text::graphemes(prefix);
    const std::vector<std::string_view> visibleCharacters = text::graphemes(visible);
    if (prefixCharacters.size() > visibleCharacters.size()) return std::nullopt;
    for (std::size_t index = 0; index < prefixCharacters.size(); ++index) {
        if (!text::canonicallyEquivalent(prefixCharacters[index], visibleCharacters[index])) return std::nullopt;
    }
    return prefixCharacters.size();
}

}  // namespace

bool Session::consumeLocalVisiblePrefix(std::string_view text, ActiveSuggestion& active) {
    if (text.empty()) return true;
    if (!active.localVisibleSuggestionText) return false;
    const std::optional<std::size_t> count = visiblePrefixCharacterCount(text, *active.localVisibleSuggestionText);
    if (!count) return false;

    if (active.authorizationLedger.empty()) {
        const DisplayPlan* seed = nullptr;
        for (const std::optional<DisplayPlan>* slot :
             {&active.locallyAcceptableDisplayPlan, &active.latestDisplayPlan, &active.renderedDisplayPlan}) {
            if (*slot && (*slot)->suggestionText == *active.localVisibleSuggestionText) {
                seed = &**slot;
                break;
            }
        }
        if (!seed) return false;
        active.appendAuthorizedUnits(seed->acceptanceUnits, "localVisible", seed->displayID);
        std::string remaining = active.remainingAuthorizedText();
        active.setAuthorizedVisibleSuggestionText(remaining.empty() ? std::nullopt
                                                                    : std::optional<std::string>(std::move(remaining)));
    }
    if (!active.consumeAuthorizedPrefix(text)) return false;

    const std::vector<std::size_t> boundaries = text::graphemeBoundaries(*active.localVisibleSuggestionText);
    active.localVisibleSuggestionText = active.localVisibleSuggestionText->substr(boundaries[*count]);
    return true;
}

}  // namespace corvaline
