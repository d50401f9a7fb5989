// Restorable consumed text that a proven Tab acceptance gives up.

#include <algorithm>
#include <utility>

#include "AutoComplete/Policy/AutocompleteTokenEvidenceProjection.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;

bool sessionrules::discardProvenPendingAcceptancePrefix(std::string_view text, ActiveSuggestion& active) {
    if (text.empty()) return true;
    // The run of Tab-accepted segments after the last manually typed one.
    const std::vector<RestorableConsumedSuggestionSegment>& segments = active.restorableConsumedSegments;
    const auto lastManual = std::find_if(segments.rbegin(), segments.rend(), [](const auto& segment) {
        return segment.consumptionKind == RestorableConsumptionKind::manualGhost;
    });
    const auto run = lastManual.base();
    std::string runText;
    for (auto segment = run; segment != segments.end(); ++segment) runText += segment->text;
    if (!AutocompleteUTF8Text::hasPrefix(text, runText)) return false;

    std::vector<RestorableConsumedSuggestionSegment> kept;
    std::string_view remaining = text;
    for (auto segment = run; segment != segments.end(); ++segment) {
        if (remaining.empty()) {
            kept.push_back(*segment);
        } else if (segment->text.size() > remaining.size()) {
            if (!AutocompleteUTF8Text::hasPrefix(remaining, segment->text)) return false;
            // The unproven tail stays restorable, with the evidence of its own bytes.
            const auto size = static_cast<int64_t>(segment->text.size());
            std::optional<AutocompleteScopedTokenEvidence> facts =
                segment->facts ? AutocompleteTokenEvidenceProjection::project(
                                     segment->text, {.lowerBound = static_cast<int64_t>(remaining.size()), .upperBound = size},
                                     segment->facts)
                               : std::nullopt;
            const ModelChunkFactsSource source = facts ? segment->factsSource : ModelChunkFactsSource::unavailable;
            kept.push_back({.text = segment->text.substr(remaining.size()),
                            .facts = std::move(facts),
                            .factsSource = source,
                            .consumptionKind = RestorableConsumptionKind::tabAcceptance,
                            .chunkTransition = segment->chunkTransition});
            remaining = {};
        } else {
            if (!AutocompleteUTF8Text::hasPrefix(segment->text, remaining)) return false;
            remaining.remove_prefix(segment->text.size());
        }
    }
    active.restorableConsumedSegments = std::move(kept);
    active.manuallyConsumedText.clear();
    return true;
}

}  // namespace corvaline
