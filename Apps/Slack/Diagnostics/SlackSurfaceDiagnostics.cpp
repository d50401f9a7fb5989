#include "Apps/Slack/Diagnostics/SlackSurfaceDiagnostics.h"

#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

#include <cstdio>

namespace corvaline {

namespace {

std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

std::string optionalNumber(const std::optional<double>& value) { return value ? number(*value) : "nil"; }

std::string boolean(bool value) { return value ? "true" : "false"; }

// User text stands in the map as its length in characters.
std::string length(std::string_view text) { return std::to_string(text::graphemeCount(text)); }

void merge(std::map<std::string, std::string>& into, std::map<std::string, std::string> from) {
    into.merge(from);
}

}  // namespace

std::map<std::string, std::string> SlackSurfaceDiagnosticsValidation::renderRejectedFields(
    const SuggestionDisplayPlan& displayPlan, const SuggestionSurfaceState& surfaceProof,
    const std::optional<SuggestionSurfaceState>& currentSurface, const std::string& reason) {
    return SlackSurfaceDiagnostics::fields(SlackRenderRejectedReport{
        .displayPlan = displayPlan, .surfaceProof = surfaceProof, .currentSurface = currentSurface, .reason = reason});
}

SlackSurfaceDiagnostics::Fields SlackSurfaceDiagnostics::rectFields(const SuggestionRect& rect,
                                                                    const std::string& prefix) {
    const auto r = rect.standardized();
    return {{prefix + ".minX", number(r.x)},
            {prefix + ".minY", number(r.y)},
            {prefix + ".maxX", number(r.x + r.width)},
            {prefix + ".maxY", number(r.y + r.height)},
            {prefix + ".width", number(r.width)},
            {prefix + ".height", number(r.height)}};
}

SlackSurfaceDiagnostics::Fields SlackSurfaceDiagnostics::placementFields(const SuggestionPlacement& placement,
                                                                         const std::string& prefix) {
    Fields fields{{prefix + ".remainingInlineWidth", number(placement.remainingInlineWidth)},
                  {prefix + ".lineHeight", optionalNumber(placement.lineHeight)},
                  {prefix + ".fontName", placement.fontName.value_or("nil")},
                  {prefix + ".fontSize", optionalNumber(placement.fontSize)}};
    merge(fields, rectFields(placement.composeFrame, prefix + ".composeFrame"));
    merge(fields, rectFields(placement.caretRect, prefix + ".caretRect"));
    return fields;
}

SlackSurfaceDiagnostics::Fields SlackSurfaceDiagnostics::surfaceFields(const SuggestionSurfaceState& state,
                                                                       const std::string& prefix) {
    const auto* ready = state.readyPlacement();
    Fields fields{{prefix + ".surfaceID", state.surfaceID},
                  {prefix + ".revisionId", std::to_string(state.revisionId)},
                  {prefix + ".draft", length(state.draft)},
                  {prefix + ".draftLength", length(state.draft)},
                  {prefix + ".canInject", boolean(state.canInject)},
                  {prefix + ".hasPlacement", boolean(ready != nullptr)},
                  {prefix + ".proofKind", state.proofKind == SuggestionSurfaceProofKind::projected ? "projected" : "live"}};
    if (state.projectionBaseDraft) {
        fields.emplace(prefix + ".projectionBaseDraft", length(*state.projectionBaseDraft));
        fields.emplace(prefix + ".projectionBaseDraftLength", length(*state.projectionBaseDraft));
    }
    if (ready) merge(fields, placementFields(*ready, prefix + ".placement"));
    return fields;
}

SlackSurfaceDiagnostics::Fields SlackSurfaceDiagnostics::fields(const SlackRenderRejectedReport& report) {
    const auto& plan = report.displayPlan;
    const auto& expected = plan.expectedDraft();
    const auto& current = report.currentSurface;
    Fields fields = surfaceFields(report.surfaceProof, "surface");
    if (current) merge(fields, surfaceFields(*current, "currentSurface"));

    std::string unitLengths;
    for (size_t index = 0; index < plan.acceptanceUnits().size(); ++index) {
        if (index > 0) unitLengths.push_back('\x1F');
        unitLengths += length(plan.acceptanceUnits()[index]);
    }
    const auto whenCurrent = [&](bool value) { return current ? boolean(value) : std::string("nil"); };
    merge(fields,
          Fields{{"reason", report.reason},
                 {"displayID", std::to_string(plan.displayID())},
                 {"display.surfaceID", plan.surfaceID()},
                 {"display.revisionId", std::to_string(plan.revisionId())},
                 {"display.expectedDraft", length(expected)},
                 {"display.suggestionText", length(plan.suggestionText())},
                 {"display.acceptanceUnits", unitLengths},
                 {"surfaceIDMatches", boolean(SuggestionTextBytes::equals(plan.surfaceID(), report.surfaceProof.surfaceID))},
                 {"revisionIdMatches", boolean(plan.revisionId() == report.surfaceProof.revisionId)},
                 {"expectedDraftMatches", boolean(SuggestionTextBytes::equals(expected, report.surfaceProof.draft))},
                 {"expectedDraftExtendsSurfaceDraft",
                  boolean(SuggestionTextBytes::hasPrefix(expected, report.surfaceProof.draft))},
                 {"hasCurrentSurface", boolean(current.has_value())},
                 {"expectedDraftMatchesCurrentSurface",
                  whenCurrent(current && SuggestionTextBytes::equals(expected, current->draft))},
                 {"expectedDraftExtendsCurrentSurfaceDraft",
                  whenCurrent(current && SuggestionTextBytes::hasPrefix(expected, current->draft))},
                 {"currentSurfaceDraftExtendsExpectedDraft",
                  whenCurrent(current && SuggestionTextBytes::hasPrefix(current->draft, expected))}});
    return fields;
}

}  // namespace corvaline
