#include "Diagnostics/DiagnosticLogCapture.h"
#include "Tests/Application/UI/Onboarding/OnboardingViewTestSupport.h"

#include <algorithm>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Access = OnboardingInputEventAccessState;
using Download = OnboardingModelDownloadState;
using DownloadState = ModelDownloadManager::DownloadState;
using Button = OnboardingForwardButton;
using Style = OnboardingButtonStyle;

int downloadRuns(const Events& events) { return static_cast<int>(std::count(events.begin(), events.end(), "download")); }

TEST_F(OnboardingViewTest, TheForwardButtonFollowsTheStepAndItsState) {
    makeView();
    EXPECT_EQ(view->forwardButton(), (Button{.title = "Continue"}));
    EXPECT_FALSE(view->showsBackButton());

    view->advanceStep();
    EXPECT_EQ(view->forwardButton(), (Button{.title = "Continue", .tint = ViewColor::gray()})) << "gray until access";
    trust->trusted = true;
    probe->hold();
    view->setup()->refreshAccessibilityPermission(false);
    executor.runUntilIdle();
    EXPECT_EQ(view->forwardButton(), (Button{.title = "Continue", .tint = ViewColor::gray()})) << "still checking";
    finishProbes();
    EXPECT_EQ(view->forwardButton(), (Button{.title = "Continue"}));
    EXPECT_TRUE(view->showsBackButton());

    manager->holdRuns = true;
    view->advanceStep();
    EXPECT_EQ(view->forwardButton(), (Button{.title = "Continue", .isEnabled = false})) << "downloading";

    view->advanceStep();
    EXPECT_EQ(view->forwardButton(), (Button{.title = "Skip Demo", .style = Style::bordered}));
    view->advanceStep();
    EXPECT_EQ(view->forwardButton(), (Button{.title = "Start Writing"}));
    EXPECT_TRUE(view->showsBackButton()) << "Back stays on the Ready step";
}

TEST_F(OnboardingViewTest, FinishingTheDownloadNeedsTheCompletedStateAndTheModelFiles) {
    makeView();
    struct Case {
        DownloadState state;
        bool filesPresent;
        bool canFinish;
    };
    const Case cases[] = {
        {DownloadState::idle(), true, false},
        {DownloadState::idle(), false, false},
        {progress("Downloading", 0.5, true), true, false},
        {progress("Downloading", 0.5, true), false, false},
        {DownloadState::failed(), true, false},
        {DownloadState::failed(), false, false},
        {DownloadState::completed(), false, false},
        {DownloadState::completed(), true, true},
    };
    for (const Case& c : cases) {
        manager->filesPresent = c.filesPresent;
        manager->report(c.state);
        EXPECT_EQ(view->canFinishDownload(), c.canFinish) << view->setup()->downloadProgressLabel() << " " << c.filesPresent;
    }
    // The files are checked at every read: gone again, Continue is disabled again.
    manager->filesPresent = false;
    EXPECT_FALSE(view->canFinishDownload());
}

TEST_F(OnboardingViewTest, ThePermissionErrorTextNamesWhatIsMissing) {
    makeView();
    EXPECT_EQ(view->permissionErrorText(), "Turn on Text Field & Keyboard Access to continue.");

    trust->trusted = true;
    probe->hold();
    view->setup()->refreshAccessibilityPermission(false);
    executor.runUntilIdle();
    ASSERT_EQ(view->setup()->inputEventAccessState().value(), Access::checking());
    EXPECT_EQ(view->permissionErrorText(), "Checking Text Field & Keyboard Access...");

    probe->answerNext({.canCreateDefaultEventTap = false, .canPostEvents = false, .failure = InputEventAccessProbeFailure::eventPostAccessDenied});
    finishProbes();
    ASSERT_TRUE(view->setup()->inputEventAccessState().value().is<Access::Failed>());
    EXPECT_EQ(view->permissionErrorText(), "Refresh Text Field & Keyboard Access to continue.");
    EXPECT_FALSE(view->permissionsGranted());
}

TEST_F(OnboardingViewTest, TheRailMarksStepsBeforeAsCompleteAndTheOneShownAsCurrent) {
    makeView();
    auto states = [this] {
        std::vector<OnboardingStepState> states;
        for (const OnboardingStepRow& row : view->stepRows()) states.push_back(row.state);
        return states;
    };
    using S = OnboardingStepState;
    EXPECT_EQ(states(), (std::vector{S::current, S::upcoming, S::upcoming, S::upcoming, S::upcoming}));
    view->advanceStep();
    view->advanceStep();
    EXPECT_EQ(states(), (std::vector{S::complete, S::complete, S::current, S::upcoming, S::upcoming}));
    view->goBack();
    EXPECT_EQ(states(), (std::vector{S::complete, S::current, S::upcoming, S::upcoming, S::upcoming}));
    EXPECT_EQ(view->direction(), -1);
    ASSERT_EQ(view->stepRows().size(), 5u);
    EXPECT_EQ(view->stepRows()[4].step, (OnboardingStepInfo{.symbol = "checkmark.seal", .title = "Ready"}));
}

TEST_F(OnboardingViewTest, TheAccessCardAndItsInstructions) {
    makeView();
    PermissionCard card = view->permissionCard();
    EXPECT_EQ(card.buttonLabel, "Turn On");
    EXPECT_FALSE(card.isGranted);
    EXPECT_TRUE(view->showsPermissionInstructions());
    const auto& columns = OnboardingView::permissionInstructionColumns();
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0], (std::vector<InstructionStep>{{1, "Click Turn On"}, {2, "Find Corvaline in Accessibility"}, {3, "Turn Corvaline on"}}));
    EXPECT_EQ(columns[1], (std::vector<InstructionStep>{{4, "Enter your Mac password"}, {5, "Return here"}}));

    // Trusted, the probe not done yet: "Refresh", not granted, instructions still shown.
    trust->trusted = true;
    probe->hold();
    view->setup()->refreshAccessibilityPermission(false);
    executor.runUntilIdle();
    card = view->permissionCard();
    EXPECT_EQ(card.buttonLabel, "Refresh");
    EXPECT_FALSE(card.isGranted);
    EXPECT_TRUE(view->showsPermissionInstructions());

    finishProbes();
    card = view->permissionCard();
    EXPECT_TRUE(card.isGranted);
    EXPECT_FALSE(card.showsButton());
    EXPECT_FALSE(view->showsPermissionInstructions());
}

TEST(OnboardingModelStepContentTest, TitleIconAndDetailLineFollowTheDownload) {
    struct Case {
        Download state;
        bool preExisting;
        bool determinate;
        std::string title;
        std::string symbol;
        ViewColor tint;
        bool active;
        std::vector<OnboardingDetailPiece> detail;
    };
    const std::string label = "42.5%";
    const OnboardingDetailPiece first{.text = label};
    auto dotted = [](std::string text) { return OnboardingDetailPiece{.text = std::move(text), .dotBefore = true}; };
    const Case cases[] = {
        {Download::idle(), false, true, "Downloading model", "arrow.down.circle.fill", ViewColor::accent(), false, {first}},
        {Download::idle(), true, true, "Model already downloaded", "arrow.down.circle.fill", ViewColor::accent(), false, {first}},
        {Download::downloading("Downloading", "2.5 MB/s", "2m 5s"), false, true, "Downloading model", "arrow.down.circle.fill", ViewColor::accent(), true, {first, dotted("Downloading"), dotted("2.5 MB/s"), dotted("2m 5s remaining")}},
        // Absent pieces leave their dots out too.
        {Download::downloading("Downloading", std::nullopt, "10s"), false, true, "Downloading model", "arrow.down.circle.fill", ViewColor::accent(), true, {first, dotted("Downloading"), dotted("10s remaining")}},
        // Not determinate: the label shows the status itself.
        {Download::downloading("Resolving", "1.0 MB/s", std::nullopt), false, false, "Downloading model", "arrow.down.circle.fill", ViewColor::accent(), true, {first, dotted("1.0 MB/s")}},
        {Download::completed(), true, true, "Download complete", "checkmark.circle.fill", ViewColor::green(), false, {first, OnboardingDetailPiece{.text = "Download complete", .color = ViewColor::green(), .dotBefore = true}}},
        {Download::failed(), false, true, "Download failed", "exclamationmark.triangle.fill", ViewColor::red(), false, {first}},
    };
    for (const Case& c : cases) {
        const auto content = OnboardingModelStepContent::make(c.state, c.preExisting, 0.425, c.determinate, label,
                                                              std::nullopt, 1.25);
        EXPECT_EQ(content.downloadTitle, c.title);
        EXPECT_EQ(content.downloadSymbol, c.symbol) << c.title;
        EXPECT_EQ(content.downloadTint, c.tint) << c.title;
        EXPECT_EQ(content.progressBar, (ActiveDownloadProgressBar{.progress = 0.425, .isDeterminate = c.determinate, .isActive = c.active, .tint = c.tint}))
            << c.title;
        EXPECT_EQ(content.detailLine, c.detail) << c.title;
        EXPECT_EQ(content.sizeLine, "AI Model (~1250 MB)");
        EXPECT_FALSE(content.error);
    }

    const auto failed = OnboardingModelStepContent::make(Download::failed(), false, 0, true, "", "No network", 0.0804);
    EXPECT_EQ(failed.error, (OnboardingInlineStatus{.symbol = "exclamationmark.circle.fill", .text = "No network", .tint = ViewColor::red()}));
    EXPECT_EQ(failed.sizeLine, "AI Model (~80 MB)");
}

TEST_F(OnboardingViewTest, TheModelPageTitleSaysWhetherTheModelWasAlreadyThere) {
    manager->filesPresent = true;
    makeView();
    view->advanceStep();
    view->advanceStep();
    EXPECT_TRUE(view->modelsPreExisting());
    EXPECT_EQ(view->page(2).title, "The local model is ready.");
    EXPECT_EQ(view->modelStep().downloadTitle, "Download complete");
    EXPECT_TRUE(view->forwardButton().isEnabled);
    EXPECT_EQ(downloadRuns(events), 0);
}

TEST_F(OnboardingViewTest, TheDemoPageFollowsThePractice) {
    makeView();
    OnboardingDemoStepContent demo = view->demoStep();
    ASSERT_EQ(demo.conversation.size(), 2u);
    EXPECT_EQ(demo.conversation[1].sender, "Perrin");
    EXPECT_EQ(demo.placeholder, "Type: Yes, I");
    EXPECT_TRUE(demo.isEditable);
    EXPECT_EQ(demo.checklist, (std::vector<DemoChecklistRow>{
                                  {.done = false, .active = false, .keyLabel = "Tab", .description = "Accept the next word"},
                                  {.done = false, .active = false, .keyLabel = "Esc", .description = "Dismiss the rest"}}));
    EXPECT_EQ(demo.cardBorder, ViewColor::primary(0.08));
    EXPECT_FALSE(demo.statusLine);
    EXPECT_EQ(OnboardingView::readyRows().size(), 3u);
    EXPECT_EQ(OnboardingView::welcomeMetrics()[2].tint, ViewColor::orange());
}

}  // namespace
}  // namespace corvaline::testing
