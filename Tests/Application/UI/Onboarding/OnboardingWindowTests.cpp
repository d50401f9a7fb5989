#include "Application/Services/Settings/AppSettings.h"
#include "Application/UI/ActiveDownloadProgressBarWidget.h"
#include "Application/UI/Onboarding/OnboardingTutorialGhostBuffer.h"
#include "Application/UI/Onboarding/OnboardingTutorialNSTextView.h"
#include "Diagnostics/DiagnosticLogCapture.h"
#include "Tests/Application/UI/Onboarding/OnboardingViewTestSupport.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <chrono>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;

bool logged(const DiagnosticLogCapture& log, const std::string& line) {
    const std::vector<std::string> lines = log.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class OnboardingWindowTest : public OnboardingViewTest {
protected:
    void returnKey() { press(widget.get(), Qt::Key_Return); }
    void back() { press(widget.get(), Qt::Key_Left, Qt::ControlModifier); }
    // One tick of the re-check timer, and what it resumed.
    void tick() {
        executor.advance(500ms);
        settle();
    }
    std::string errorLine() const {
        return widget->accessErrorLabel() ? widget->accessErrorLabel()->text().toStdString() : std::string();
    }
    int downloadRuns() const { return static_cast<int>(std::count(events.begin(), events.end(), "download")); }

    DiagnosticLogCapture log;
};

TEST_F(OnboardingWindowTest, AFirstLaunchWalksTheFiveStepsWithTheKeyboard) {
    manager->holdRuns = true;
    window();
    EXPECT_TRUE(logged(log, "[Onboarding] init complete initialStep=0"));
    EXPECT_EQ(widget->windowTitle(), "Welcome to Corvaline");
    EXPECT_EQ(view->currentStep(), 0);
    EXPECT_EQ(widget->backButton(), nullptr);
    EXPECT_EQ(widget->forwardButton()->text(), "Continue");

    // Ticks off the Access step touch nothing: the trust is not read again.
    trust->trusted = true;
    tick();
    EXPECT_FALSE(view->setup()->accessibilityGranted().value());
    trust->trusted = false;

    returnKey();
    EXPECT_EQ(view->currentStep(), 1);
    EXPECT_TRUE(logged(log, "[Onboarding] Step transition: 0 -> 1"));
    ASSERT_NE(widget->backButton(), nullptr);

    // Continue without access shows the error line and stays.
    returnKey();
    EXPECT_EQ(view->currentStep(), 1);
    EXPECT_EQ(errorLine(), "Turn on Text Field & Keyboard Access to continue.");

    // Trust arrives; the re-checks find it and the probe's answer, and the line goes without a click.
    trust->trusted = true;
    tick();
    finishProbes();
    settle();
    tick();
    EXPECT_TRUE(view->permissionsGranted());
    EXPECT_EQ(errorLine(), "");
    EXPECT_FALSE(widget->forwardButton()->palette().color(QPalette::Button) == QColor(142, 142, 147));

    returnKey();
    finishProbes();
    settle();
    EXPECT_EQ(view->currentStep(), 2);
    EXPECT_EQ(settings->disabledPredictions, 1) << "the system's own predictions are turned off first";
    EXPECT_EQ(downloadRuns(), 1);
    EXPECT_FALSE(widget->forwardButton()->isEnabled());
    returnKey();
    EXPECT_EQ(view->currentStep(), 2) << "Continue is disabled while downloading";

    // Ticks on the Model step leave the setup alone.
    const int probes = probe->calls();
    tick();
    tick();
    EXPECT_EQ(probe->calls(), probes);

    // Back and forward again: no second download.
    back();
    EXPECT_EQ(view->currentStep(), 1);
    returnKey();
    finishProbes();
    settle();
    EXPECT_EQ(view->currentStep(), 2);
    EXPECT_EQ(downloadRuns(), 1);

    // The manager reports its completed state once its files are in place.
    manager->runs.releaseOne();
    settle();
    manager->report(ModelDownloadManager::DownloadState::completed());
    settle();
    EXPECT_TRUE(widget->forwardButton()->isEnabled());
    EXPECT_EQ(widget->pageWidget()->findChild<QLabel*>("downloadTitle")->text(), "Download complete");
    returnKey();
    EXPECT_EQ(view->currentStep(), 3);

    // The real practice: type the starter, Tab, then Esc.
    EXPECT_EQ(widget->forwardButton()->text(), "Skip Demo");
    OnboardingTutorialNSTextView* field = widget->practiceField();
    ASSERT_NE(field, nullptr);
    type(field, "Yes, I");
    ASSERT_TRUE(field->buffer()->isGhostShown());
    press(field, Qt::Key_Tab);
    EXPECT_TRUE(logged(log, "[Tutorial] Tab accepted guided autocomplete during onboarding demo"));
    EXPECT_EQ(widget->forwardButton()->text(), "Skip Demo");
    press(field, Qt::Key_Escape);
    EXPECT_TRUE(logged(log, "[Tutorial] Suggestion dismissed during onboarding demo"));
    EXPECT_TRUE(view->tutorialComplete());
    EXPECT_EQ(widget->forwardButton()->text(), "Continue");
    EXPECT_TRUE(widget->practiceField()->isReadOnly());
    EXPECT_NE(widget->pageWidget()->findChild<QWidget*>("inlineStatus"), nullptr) << "the core-loop line";

    // Return in the practice field is the window's Return.
    press(field, Qt::Key_Return);
    EXPECT_EQ(view->currentStep(), 4);
    EXPECT_EQ(widget->practiceField(), nullptr);
    EXPECT_EQ(widget->forwardButton()->text(), "Start Writing");

    // With the models gone nothing visible changes.
    manager->filesPresent = false;
    returnKey();
    EXPECT_EQ(view->currentStep(), 4);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(temporaryDefaults.reopen()->flag(AppSettings::hasCompletedOnboardingKey), std::nullopt);

    view->advanceStep();
    EXPECT_TRUE(logged(log, "[Onboarding] advanceStep() blocked: already at max step 4"));
    EXPECT_EQ(view->currentStep(), 4);

    manager->filesPresent = true;
    returnKey();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(widget->isVisible());
    EXPECT_EQ(temporaryDefaults.reopen()->flag(AppSettings::hasCompletedOnboardingKey), true);
}

TEST_F(OnboardingWindowTest, LeavingTheDemoDeactivatesItAndComingBackBindsANewField) {
    manager->filesPresent = true;
    window();
    for (int step = 0; step < 3; ++step) view->advanceStep();
    settle();
    OnboardingTutorialNSTextView* first = widget->practiceField();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(view->demo()->textView(), first->buffer());
    const std::shared_ptr<OnboardingTutorialGhostBuffer> firstBuffer = first->buffer();

    back();
    EXPECT_EQ(widget->practiceField(), nullptr);
    view->advanceStep();
    settle();
    ASSERT_NE(widget->practiceField(), nullptr);
    EXPECT_NE(widget->practiceField()->buffer(), firstBuffer);
    EXPECT_EQ(view->demo()->textView(), widget->practiceField()->buffer());

    // Typing over the suggestion before any Tab logs nothing of the kind.
    OnboardingTutorialNSTextView* field = widget->practiceField();
    type(field, "Yes, I");
    ASSERT_TRUE(field->buffer()->isGhostShown());
    type(field, " c");
    EXPECT_FALSE(logged(log, "[Tutorial] User kept typing after accepting onboarding demo suggestion"));
}

TEST_F(OnboardingWindowTest, TheAccessPageHidesAnOldErrorWhenItComesBackAndRefreshesOnce) {
    window();
    view->advanceStep();
    settle();
    returnKey();
    ASSERT_EQ(errorLine(), "Turn on Text Field & Keyboard Access to continue.");

    back();
    trust->trusted = true;
    probe->hold();
    returnKey();
    EXPECT_EQ(view->currentStep(), 1);
    EXPECT_EQ(errorLine(), "") << "the page comes back without the line";
    EXPECT_TRUE(view->setup()->accessibilityGranted().value()) << "and refreshed the permission";
    EXPECT_EQ(widget->pageWidget()->findChild<QPushButton*>("permissionButton")->text(), "Refresh");
    EXPECT_NE(widget->pageWidget()->findChild<QWidget*>("permissionInstructions"), nullptr);

    finishProbes();
    settle();
    EXPECT_EQ(widget->pageWidget()->findChild<QPushButton*>("permissionButton"), nullptr);
    EXPECT_NE(widget->pageWidget()->findChild<QWidget*>("grantedCheck"), nullptr);
    EXPECT_EQ(widget->pageWidget()->findChild<QWidget*>("permissionInstructions"), nullptr);
}

TEST_F(OnboardingWindowTest, ReChecksThatFindTheSameAccessDrawNothingAndAGrantRedrawsOnlyTheCard) {
    window();
    view->advanceStep();
    settle();
    QWidget* page = widget->pageWidget();
    QWidget* card = page->findChild<QWidget*>("permissionCard");
    QPushButton* forward = widget->forwardButton();
    const QList<QWidget*> railRows = widget->findChildren<QWidget*>("stepRow");
    ASSERT_NE(card, nullptr);

    // Every tick re-reads the trust and finds it missing, as the one before did.
    for (int i = 0; i < 6; ++i) tick();
    EXPECT_EQ(widget->pageWidget(), page) << "the page is neither built again nor slid in again";
    EXPECT_EQ(page->findChild<QWidget*>("permissionCard"), card);
    EXPECT_EQ(widget->forwardButton(), forward);
    EXPECT_EQ(widget->findChildren<QWidget*>("stepRow"), railRows);

    // The grant changes the card where it stands; the page stays.
    trust->trusted = true;
    tick();
    finishProbes();
    settle();
    EXPECT_EQ(widget->pageWidget(), page);
    EXPECT_NE(page->findChild<QWidget*>("grantedCheck"), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>("permissionInstructions"), nullptr);
    QWidget* grantedCard = page->findChild<QWidget*>("permissionCard");
    for (int i = 0; i < 4; ++i) tick();
    EXPECT_EQ(widget->pageWidget(), page);
    EXPECT_EQ(page->findChild<QWidget*>("permissionCard"), grantedCard);
}

TEST_F(OnboardingWindowTest, TheModelPageFollowsTheDownloadInPlaceAndOffersARetryAfterAFailure) {
    manager->holdRuns = true;
    window();
    grantAccess();
    view->advanceStep();
    view->advanceStep();
    settle();
    auto* bar = widget->pageWidget()->findChild<ActiveDownloadProgressBarWidget*>("progressBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->accessibleName(), "Download progress");
    EXPECT_EQ(bar->accessibleDescription(), "Working") << "preparing, not determinate yet";

    manager->report(progress("Downloading", 0.4237, true));
    settle();
    EXPECT_EQ(widget->pageWidget()->findChild<ActiveDownloadProgressBarWidget*>("progressBar"), bar) << "the same bar, updated";
    EXPECT_EQ(bar->accessibleDescription(), "42.4 percent");
    EXPECT_EQ(bar->height(), 8);
    EXPECT_EQ(bar->width(), 430);

    manager->runError = ModelDownloadError::failed("primary", "No network");
    manager->runs.releaseOne();
    settle();
    auto* retry = widget->pageWidget()->findChild<QPushButton*>("retryButton");
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->text().endsWith("Retry Download"));
    manager->runError.reset();
    retry->click();
    settle();
    EXPECT_EQ(downloadRuns(), 2);
    EXPECT_EQ(widget->pageWidget()->findChild<QPushButton*>("retryButton"), nullptr) << "the error clears as the retry starts";
}

TEST_F(OnboardingWindowTest, ComingBackFromTheSettingsRetriesAFailedProbeOnlyOnTheAccessStep) {
    trust->trusted = true;
    probe->answerNext({.canCreateDefaultEventTap = false, .canPostEvents = false, .failure = InputEventAccessProbeFailure::eventTapCreationFailed});
    window();
    finishProbes();
    auto& desktop = desktop::SimulatedDesktop::shared();
    const int32_t self = desktop::CurrentApplication::processIdentifier();
    view->advanceStep();
    settle();
    ASSERT_TRUE(view->setup()->inputEventAccessState().value().is<OnboardingInputEventAccessState::Failed>());

    // "Refresh" opens the settings; the user comes back to the application.
    auto* button = widget->pageWidget()->findChild<QPushButton*>("permissionButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Refresh");
    button->click();
    settle();
    tick();
    EXPECT_EQ(probe->calls(), 1) << "a tick does not retry the failed probe";
    desktop.activate(self);
    settle();
    finishProbes();
    settle();
    EXPECT_EQ(probe->calls(), 2);
    EXPECT_TRUE(view->permissionsGranted());
    EXPECT_NE(widget->pageWidget()->findChild<QWidget*>("grantedCheck"), nullptr);

    // Off the Access step an activation touches nothing.
    trust->trusted = false;
    view->advanceStep();
    settle();
    desktop.activate(self);
    settle();
    EXPECT_TRUE(view->setup()->accessibilityGranted().value());
}

TEST_F(OnboardingWindowTest, TheAgreementLinksOpenTheSiteAndLeaveTheWindowOnWelcome) {
    window();
    auto* agreement = widget->pageWidget()->findChild<QLabel*>("agreement");
    ASSERT_NE(agreement, nullptr);
    EXPECT_EQ(agreement->text().contains("EULA"), true);
    agreement->linkActivated("/eula");
    agreement->linkActivated("/privacy");
    settle();
    using Request = desktop::SystemRequest;
    EXPECT_EQ(desktop::SimulatedDesktop::shared().requests(),
              (std::vector<Request>{{.kind = Request::Kind::openURL, .url = "https://corvaline.app/eula"},
                                    {.kind = Request::Kind::openURL, .url = "https://corvaline.app/privacy"}}));
    EXPECT_EQ(view->currentStep(), 0);
}

}  // namespace
}  // namespace corvaline::testing
