// Render confirmation and acceptance progress: establishing which plan the app drew, authorizing
// its units for Tab, counting the units offered for the first time, and following the prompt with
// the accepted unit counts after a Tab step.

#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteSession.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline {

using namespace sessionrules;

using Session = AutocompleteSession;

namespace {

bool hasIdentity(const Session::DisplayPlan& plan, uint64_t displayID, std::string_view surfaceID, uint64_t revisionId) {
    return plan.displayID == displayID && AutocompleteIdentifiers::same(plan.surfaceID, surfaceID) &&
           plan.revisionId == revisionId;
}

bool hasIdentity(const std::optional<Session::DisplayPlan>& plan, uint64_t displayID, std::string_view surfaceID,
                 uint64_t revisionId) {
    return plan && hasIdentity(*plan, displayID, surfaceID, revisionId);
}

void forgetLocallyAcceptableDisplayOf(const Session::DisplayPlan& rendered, Session::ActiveSuggestion& active) {
    if (active.locallyAcceptableDisplayID == rendered.displayID) {
        active.locallyAcceptableDisplayID.reset();
        active.locallyAcceptableDisplayPlan.reset();
    }
}

}  // namespace

std::optional<int64_t> sessionrules::markRenderedDisplay(uint64_t displayID, std::string_view surfaceID, uint64_t revisionId,
                                                    const SuggestionDisplayPlan& renderedDisplayPlan,
                                                    const SuggestionPlacement& renderedPlacement,
                                                    ActiveSuggestion& active) {
    // The plan as drawn: the matched plan at the placement it really has on screen.
    const auto drawn = [&](const DisplayPlan& plan) {
        DisplayPlan updated = plan;
        updated.fittedPlacement = renderedPlacement;
        return updated;
    };
    const auto authorize = [&](const DisplayPlan& plan) {
        return active.authorizeRenderedUnits(plan.acceptanceUnits, plan.displayID);
    };

    // The rendered plan confirmed again, perhaps at a new placement.
    if (hasIdentity(active.renderedDisplayPlan, displayID, surfaceID, revisionId)) {
        if (!active.renderedDisplayPlan->exactlyMatches(renderedDisplayPlan)) return std::nullopt;
        DisplayPlan updated = drawn(*active.renderedDisplayPlan);
        if (!authorize(updated)) return std::nullopt;
        if (hasIdentity(active.latestDisplayPlan, displayID, surfaceID, revisionId)) active.latestDisplayPlan = updated;
        active.renderedDisplayPlan = std::move(updated);
        return 0;
    }
    // A render under the latest plan's identity that is not that plan.
    if (hasIdentity(active.latestDisplayPlan, displayID, surfaceID, revisionId) &&
        !active.latestDisplayPlan->exactlyMatches(renderedDisplayPlan)) {
        return std::nullopt;
    }

    if (active.latestDisplayPlan && active.latestDisplayPlan->exactlyMatches(renderedDisplayPlan)) {
        if (active.renderedDisplayPlan) {
            const DisplayPlan superseded = *active.renderedDisplayPlan;
            retire(superseded, active);
        }
        DisplayPlan updated = drawn(*active.latestDisplayPlan);
        if (!authorize(updated)) return std::nullopt;
        active.latestDisplayPlan = updated;
        active.renderedDisplayPlan = updated;
        active.localVisibleSuggestionText = updated.suggestionText;
        forgetLocallyAcceptableDisplayOf(updated, active);
        return recordNewlyOfferedAcceptanceUnits(updated, active);
    }

    // A late confirmation of a plan superseded before the render was reported.
    for (auto retired = active.retiredDisplayPlans.begin(); retired != active.retiredDisplayPlans.end(); ++retired) {
        if (!retired->exactlyMatches(renderedDisplayPlan)) continue;
        DisplayPlan updated = drawn(*retired);
        if (!authorize(updated)) return std::nullopt;
        active.retiredDisplayPlans.erase(retired);
        if (active.renderedDisplayPlan && *active.renderedDisplayPlan != updated) {
            const DisplayPlan superseded = *active.renderedDisplayPlan;
            retire(superseded, active);
        }
        active.renderedDisplayPlan = updated;
        active.localVisibleSuggestionText = updated.suggestionText;
        forgetLocallyAcceptableDisplayOf(updated, active);
        return recordNewlyOfferedAcceptanceUnits(updated, active);
    }

    if (active.locallyAcceptableDisplayPlan && active.locallyAcceptableDisplayPlan->exactlyMatches(renderedDisplayPlan)) {
        DisplayPlan updated = drawn(*active.locallyAcceptableDisplayPlan);
        if (!authorize(updated)) return std::nullopt;
        // The plan it replaces is dropped, not retired.
        active.renderedDisplayPlan = updated;
        active.localVisibleSuggestionText = updated.suggestionText;
        active.locallyAcceptableDisplayID.reset();
        active.locallyAcceptableDisplayPlan.reset();
        return recordNewlyOfferedAcceptanceUnits(updated, active);
    }
    // The surface drew something the session never asked for, or asked for under other terms.
    return std::nullopt;
}

int64_t sessionrules::recordNewlyOfferedAcceptanceUnits(const DisplayPlan& plan, ActiveSuggestion& active) {
    std::string offered = plan.basePrompt.text();
    int64_t count = 0;
    for (std::size_t index = 0; index < plan.acceptanceUnits.size(); ++index) {
        offered += plan.acceptanceUnits[index];
        // Accepted units were not offered by this plan.
        if (static_cast<int64_t>(index) < plan.acceptedUnitCount) continue;
        // A unit shown before along the same text counts once.
        if (!active.furthestOfferedPrompt || !AutocompleteUTF8Text::hasPrefix(offered, *active.furthestOfferedPrompt)) {
            active.furthestOfferedPrompt = offered;
            ++count;
        }
    }
    return count;
}

void sessionrules::retireLocallyAcceptableDisplay(uint64_t displayID, std::string_view surfaceID, uint64_t revisionId,
                                             ActiveSuggestion& active) {
    if (hasIdentity(active.locallyAcceptableDisplayPlan, displayID, surfaceID, revisionId)) {
        const DisplayPlan plan = *active.locallyAcceptableDisplayPlan;
        retire(plan, active);
        active.locallyAcceptableDisplayPlan.reset();
    } else if (hasIdentity(active.latestDisplayPlan, displayID, surfaceID, revisionId) &&
               active.locallyAcceptableDisplayID == displayID) {
        const DisplayPlan latest = *active.latestDisplayPlan;
        retire(latest, active);
    }
    if (active.latestDisplayPlan && active.locallyAcceptableDisplayID == active.latestDisplayPlan->displayID) {
        const DisplayPlan latest = *active.latestDisplayPlan;
        retire(latest, active);
    }
    if (active.locallyAcceptableDisplayID == displayID) active.locallyAcceptableDisplayID.reset();
    if (active.locallyAcceptableDisplayPlan &&
        (active.locallyAcceptableDisplayPlan->displayID == displayID ||
         active.locallyAcceptableDisplayID == active.locallyAcceptableDisplayPlan->displayID)) {
        active.locallyAcceptableDisplayPlan.reset();
    }
    if (active.locallyAcceptableDisplayID && active.latestDisplayPlan &&
        active.latestDisplayPlan->displayID == *active.locallyAcceptableDisplayID) {
        active.locallyAcceptableDisplayID.reset();
    }
}

void sessionrules::updatePlanAcceptanceProgress(ActiveSuggestion& active) {
    for (std::optional<DisplayPlan>* plan : {&active.latestDisplayPlan, &active.renderedDisplayPlan}) {
        if (*plan) (*plan)->acceptedUnitCount = acceptedUnitCountAlreadyInPrompt(**plan, active.basePrompt.promptText());
    }
}

int64_t sessionrules::acceptedUnitCountAlreadyInPrompt(const DisplayPlan& displayPlan,
                                                       const AutocompletePromptText& basePrompt) {
    int64_t accepted = displayPlan.acceptedUnitCount;
    // The plan's prompt followed by the accepted text begins the prompt: checked in two parts,
    // without building the concatenation for every count or joining the prompt.
    const std::optional<std::array<std::string_view, 2>> afterPlanPrompt = basePrompt.partsAfter(displayPlan.basePrompt);
    if (!afterPlanPrompt) return accepted;
    const auto unitCount = static_cast<int64_t>(displayPlan.acceptanceUnits.size());
    for (int64_t count = std::max<int64_t>(0, displayPlan.acceptedUnitCount); count <= unitCount; ++count) {
        const std::optional<std::string> acceptedText = displayPlan.acceptedText(count);
        if (acceptedText && AutocompletePromptText::partsBeginWith(*afterPlanPrompt, *acceptedText)) accepted = count;
    }
    return accepted;
}

}  // namespace corvaline
