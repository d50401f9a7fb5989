#pragma once

// The onboarding window's content, without the toolkit: the five steps (Welcome, Access, Model,
// Demo, Ready) and which one is shown, the step rail, the footer with Back and the step's
// forward button, every page's texts and looks, the Access step's re-check every half second
// and on activation, and the completion that closes the window. The widget lays out and binds
// what this computes and calls its actions; it holds no logic of its own.
//
//     auto view = OnboardingView::make();              // new view models and download manager
//     view->setOnClose([&window] { window.close(); });
//     view->pressForward();                            // Return
//     view->goBack();                                  // Ctrl+Left
//
// Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Application/UI/ActiveDownloadProgressBar.h"
#include "Application/UI/Onboarding/OnboardingComponents.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Observable.h"
#include "Platform/Desktop/Observation.h"

namespace corvaline {

class OnboardingDemoViewModel;
class OnboardingSetupViewModel;
class OnboardingTutorialGhostBuffer;
struct OnboardingModelDownloadState;

enum class OnboardingButtonStyle { bordered,
                                   borderedProminent };

struct OnboardingForwardButton {
    std::string title{};
    OnboardingButtonStyle style = OnboardingButtonStyle::borderedProminent;
    bool isEnabled = true;
    // Absent: the default tint.
    std::optional<ViewColor> tint{};
    bool operator==(const OnboardingForwardButton&) const = default;
};

// One piece of the Model step's detail line.
struct OnboardingDetailPiece {
    std::string text{};
    ViewColor color = ViewColor::secondary();
    // A 3-point dot before the text.
    bool dotBefore = false;
    bool operator==(const OnboardingDetailPiece&) const = default;
};

struct OnboardingModelStepContent {
    std::string downloadTitle{};
    std::string downloadSymbol{};
    ViewColor downloadTint{};
    std::string sizeLine{};
    // Which model it is.
    std::string modelLine{};
    ActiveDownloadProgressBar progressBar{};
    std::vector<OnboardingDetailPiece> detailLine{};
    std::optional<OnboardingInlineStatus> error{};

    static constexpr std::string_view retryTitle = "Retry Download";
    static constexpr std::string_view retrySymbol = "arrow.clockwise";

    // Everything the page shows for one state of the setup view model.
    static OnboardingModelStepContent make(const OnboardingModelDownloadState& state, bool modelsPreExisting,
                                           double overallProgress, bool isProgressDeterminate,
                                           const std::string& progressLabel,
                                           const std::optional<std::string>& downloadError,
                                           double modelSizeGigabytes);
    bool operator==(const OnboardingModelStepContent&) const = default;
};

struct OnboardingDemoStepContent {
    enum class Indicator { activity,
                           dot };

    std::vector<ChatBubble> conversation{};
    std::string statusText{};
    Indicator indicator = Indicator::dot;
    ViewColor indicatorColor = ViewColor::secondary();
    std::string initialText{};
    std::string placeholder{};
    bool isEditable = true;
    std::vector<DemoChecklistRow> checklist{};
    ViewColor cardBorder = ViewColor::primary(0.08);
    std::optional<OnboardingInlineStatus> statusLine{};
    bool operator==(const OnboardingDemoStepContent&) const = default;
};

class OnboardingView final : public std::enable_shared_from_this<OnboardingView> {
public:
    static constexpr double stepTransitionSeconds = 0.28;
    static constexpr int lastStep = 4;

    struct Dependencies {
        std::shared_ptr<OnboardingSetupViewModel> setup;
        std::shared_ptr<OnboardingDemoViewModel> demo;

        // A setup view model over a new standard setup service (a new download manager, the
        // shared settings, the trust check, the input-event probe), and the demo over the
        // scripted model.
        static Dependencies standard();
    };

    static std::shared_ptr<OnboardingView> make();
    // Starts the half-second re-check timer and the activation observer.
    static std::shared_ptr<OnboardingView> make(Dependencies dependencies);
    ~OnboardingView();

    static const std::vector<OnboardingStepInfo>& steps();

    // Any change of the view's own state (the step, the error line, the model page's flag).
    const ObjectWillChange& objectWillChange() const { return objectWillChange_; }
    const std::shared_ptr<OnboardingSetupViewModel>& setup() const { return setup_; }
    const std::shared_ptr<OnboardingDemoViewModel>& demo() const { return demo_; }

    int currentStep() const { return currentStep_.value(); }
    // The page shown: the current step, at most the last.
    int pageStep() const;
    int direction() const { return direction_.value(); }
    bool showPermissionError() const { return showPermissionError_.value(); }
    bool modelsPreExisting() const { return modelsPreExisting_.value(); }

    bool permissionsGranted() const;
    bool tutorialComplete() const;
    std::string permissionErrorText() const;
    bool canFinishDownload() const;

    // The step rail.
    OnboardingStepState state(int stepIndex) const;
    std::vector<OnboardingStepRow> stepRows() const;

    // The footer.
    bool showsBackButton() const { return currentStep() >= 1; }
    std::optional<std::string> accessErrorLine() const;
    OnboardingForwardButton forwardButton() const;

    // Return: the forward button's action, when it is enabled.
    void pressForward();
    // Ctrl+Left and the Back button; nothing on Welcome.
    void goBack();
    void advanceStep();
    // The Ready step's forward button closes the hosting window through this.
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }

    // The re-check of the Access step (a timer tick, or the application became active).
    void recheckAccess(bool applicationBecameActive);

    // Pages.
    OnboardingPage page(int step) const;
    static const std::vector<WelcomeMetric>& welcomeMetrics();
    // The agreement line's two links, in order: "EULA" to "/eula", "Privacy Policy" to "/privacy".
    static void openAgreementLink(std::string_view path);
    PermissionCard permissionCard() const;
    bool showsPermissionInstructions() const { return !permissionsGranted(); }
    static const std::vector<std::vector<InstructionStep>>& permissionInstructionColumns();
    OnboardingModelStepContent modelStep() const;
    OnboardingDemoStepContent demoStep() const;
    static const std::vector<ReadyRow>& readyRows();

    // The practice field's callbacks on the Demo page.
    void handleTutorialAcceptRequest();
    void handleTutorialDismiss();
    void handleTutorialTypedWhileGhostShown();
    void handleTutorialTextChanged(const std::string& text);
    void handleTutorialFocus();
    void tutorialTextViewReady(const std::shared_ptr<OnboardingTutorialGhostBuffer>& textView);
    void tutorialTextViewRemoved(const std::shared_ptr<OnboardingTutorialGhostBuffer>& textView);

private:
    struct Private {};

public:
    OnboardingView(Private, Dependencies dependencies);

private:
    void start();
    void confirmAccess();
    // What the pages do as they come on screen or leave it.
    void stepChanged(int from, int to);
    void accessPageAppeared();
    void modelPageAppeared();
    void demoPageDisappeared();
    void complete();

    ObjectWillChange objectWillChange_;
    Observable<int> currentStep_;
    Observable<int> direction_;
    Observable<bool> showPermissionError_;
    Observable<bool> modelsPreExisting_;

    std::shared_ptr<OnboardingSetupViewModel> setup_;
    std::shared_ptr<OnboardingDemoViewModel> demo_;
    std::function<void()> onClose_{};
    std::optional<Task<void>> timer_{};
    desktop::Observation activationObservation_;
};

}  // namespace corvaline
