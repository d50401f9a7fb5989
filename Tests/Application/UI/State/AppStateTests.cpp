#include "Application/UI/State/AppState.h"

#include "Diagnostics/DiagnosticLogCapture.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Status = AppState::Status;
using Permission = AppState::PermissionRequirement;
using ModelRecovery = AppState::ModelRecoveryRequirement;
using Lines = std::vector<std::string>;

struct Fields {
    Status status;
    std::optional<Permission> permission;
    std::optional<ModelRecovery> modelRecovery;
    std::string label;
    bool operator==(const Fields&) const = default;
};

Fields fieldsOf(const AppState& state) {
    return {state.status().value(), state.permissionRequirement().value(), state.modelRecoveryRequirement().value(),
            state.modeLabel().value()};
}

TEST(AppState, startsDisabledWithTheStartingLabelAndNothingCounted) {
    TestExecutor executor;
    AppState state;
    EXPECT_EQ(fieldsOf(state), (Fields{Status::disabled, std::nullopt, std::nullopt, "Starting..."}));
    EXPECT_EQ(state.statusDescription(), "Starting...");
    EXPECT_EQ(state.statusIcon(), "circle.slash");
    EXPECT_EQ(state.suggestionsAccepted().value(), 0);
    EXPECT_EQ(state.suggestionsShown().value(), 0);
    EXPECT_EQ(state.suggestionsDismissed().value(), 0);
    EXPECT_EQ(state.acceptanceRate(), std::nullopt);
    EXPECT_EQ(state.pendingReportData().value(), std::nullopt);
    EXPECT_EQ(state.pendingSettingsDestination().value(), std::nullopt);
}

TEST(AppState, everyTransitionFromEveryStateSetsItsFieldsTogetherAndLogsOneLine) {
    struct From {
        std::string name;
        std::function<void(AppState&)> enter;
        std::string oldText;
    };
    const std::vector<From> froms = {
        {"fresh", [](AppState&) {}, "Disabled"},
        {"ready", [](AppState& s) { s.setReady(); }, "Ready"},
        {"paused", [](AppState& s) { s.setPaused(); }, "Paused"},
        {"permission", [](AppState& s) { s.setDisabled("Text Field & Keyboard Access Needed", Permission::accessibility); },
         "Disabled"},
        {"model recovery", [](AppState& s) { s.setModelRecoveryRequired("Model Download Required"); }, "Disabled"},
    };
    struct Transition {
        std::string name;
        std::function<void(AppState&)> apply;
        Fields fields;
        std::string lineAfterOld;
        std::string description;  // empty: the label
    };
    const std::vector<Transition> transitions = {
        {"ready", [](AppState& s) { s.setReady(); }, {Status::ready, std::nullopt, std::nullopt, "Suggestions Ready"}, " → ready", "Ready for suggestions"},
        {"paused", [](AppState& s) { s.setPaused(); }, {Status::paused, std::nullopt, std::nullopt, "Autocomplete Paused"}, " → paused", "Paused — Toggle from menu bar to resume"},
        {"disabled with accessibility",
         [](AppState& s) { s.setDisabled("Text Field & Keyboard Access Needed", Permission::accessibility); },
         {Status::disabled, Permission::accessibility, std::nullopt, "Text Field & Keyboard Access Needed"},
         " → disabled (reason=Text Field & Keyboard Access Needed, permissionRequirement=accessibility)",
         ""},
        {"disabled with refresh",
         [](AppState& s) { s.setDisabled("Text Field & Keyboard Access Refresh Needed", Permission::textFieldAccessRefresh); },
         {Status::disabled, Permission::textFieldAccessRefresh, std::nullopt, "Text Field & Keyboard Access Refresh Needed"},
         " → disabled (reason=Text Field & Keyboard Access Refresh Needed, permissionRequirement=textFieldAccessRefresh)",
         ""},
        {"disabled without requirement", [](AppState& s) { s.setDisabled("Input Error", std::nullopt); }, {Status::disabled, std::nullopt, std::nullopt, "Input Error"}, " → disabled (reason=Input Error, permissionRequirement=nil)", ""},
        {"model recovery required", [](AppState& s) { s.setModelRecoveryRequired("Model Download Required"); }, {Status::disabled, std::nullopt, ModelRecovery::modelDownload, "Model Download Required"}, " → disabled (reason=Model Download Required, modelRecoveryRequirement=modelDownload)", ""},
        {"model recovery in progress", [](AppState& s) { s.setModelRecoveryInProgress("Starting Corvaline"); }, {Status::disabled, std::nullopt, ModelRecovery::modelDownload, "Starting Corvaline"}, " → disabled (reason=Starting Corvaline, modelRecoveryRequirement=modelDownload)", ""},
    };

    TestExecutor executor;
    for (const From& from : froms) {
        for (const Transition& transition : transitions) {
            SCOPED_TRACE(from.name + " then " + transition.name);
            AppState state;
            from.enter(state);
            int announcements = 0;
            SubscriptionToken token = state.objectWillChange().subscribe([&] { ++announcements; });
            DiagnosticLogCapture capture;
            transition.apply(state);
            EXPECT_EQ(fieldsOf(state), transition.fields);
            EXPECT_EQ(capture.lines(), Lines{"[AppState] Transition: " + from.oldText + transition.lineAfterOld});
            EXPECT_EQ(announcements, 4) << "status, both requirements and the label are announced, also when unchanged";
            EXPECT_EQ(state.statusDescription(),
                      transition.description.empty() ? transition.fields.label : transition.description);
        }
    }
}

TEST(AppState, observersOfAFieldSeeTheOthersAlreadyWrittenInTheTransitionsOrder) {
    TestExecutor executor;
    AppState state;
    state.setDisabled("Text Field & Keyboard Access Needed", Permission::accessibility);
    std::vector<std::string> seen;
    SubscriptionToken label = state.modeLabel().subscribe([&](const std::string& value) {
        seen.push_back(value + " status=" + std::string(name(state.status().value())) +
                       " permission=" + (state.permissionRequirement().value() ? "set" : "nil"));
    });
    state.setReady();
    EXPECT_EQ(seen, (std::vector<std::string>{"Text Field & Keyboard Access Needed status=disabled permission=set",
                                              "Suggestions Ready status=ready permission=nil"}));
}

TEST(AppState, countersLogTheirChangesAndTheRateNeedsAShownSuggestion) {
    TestExecutor executor;
    AppState state;
    DiagnosticLogCapture capture;
    state.setSuggestionsAccepted(3);
    EXPECT_EQ(state.acceptanceRate(), std::nullopt) << "accepted above 0 with nothing shown";
    state.setSuggestionsShown(4);
    state.setSuggestionsDismissed(2);
    EXPECT_EQ(state.acceptanceRate(), 0.75);
    state.resetSessionStats();
    EXPECT_EQ(capture.lines(), (Lines{"[AppState] suggestionsAccepted incremented: 0 → 3",
                                      "[AppState] Session stats reset: accepted=3, shown=4, dismissed=2",
                                      "[AppState] suggestionsAccepted incremented: 3 → 0"}));
    EXPECT_EQ(state.suggestionsShown().value(), 0);
    EXPECT_EQ(state.suggestionsDismissed().value(), 0);
    EXPECT_EQ(state.acceptanceRate(), std::nullopt);
}

TEST(AppState, handOverSlotsCarryADraftAndADestination) {
    TestExecutor executor;
    AppState state;
    SupportReportDraft draft{.appName = "Slack", .bundleId = "com.tinyspeck.slackmacgap", .macOSVersion = "14.4", .corvalineVersion = "1.0 (1)", .axHealthSummary = std::nullopt, .suppressionReasons = std::nullopt, .keystrokeCount = std::nullopt, .inferenceRequestCount = std::nullopt, .suggestionsShown = std::nullopt, .autocompleteHealthSummary = std::nullopt};
    std::vector<std::optional<SupportReportDraft>> drafts;
    SubscriptionToken token = state.pendingReportData().subscribe([&](const auto& value) { drafts.push_back(value); });
    state.setPendingReportData(draft);
    state.setPendingSettingsDestination(AppState::SettingsDestination::reportIssue);
    EXPECT_EQ(state.pendingReportData().value(), draft);
    EXPECT_EQ(state.pendingSettingsDestination().value(), AppState::SettingsDestination::reportIssue);
    state.setPendingReportData(std::nullopt);
    EXPECT_EQ(drafts, (std::vector<std::optional<SupportReportDraft>>{std::nullopt, draft, std::nullopt}));
}

}  // namespace
}  // namespace corvaline
