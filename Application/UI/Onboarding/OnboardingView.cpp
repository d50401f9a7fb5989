#include "Application/UI/Onboarding/OnboardingView.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Application/Services/Setup/OnboardingConfiguration.h"
#include "Application/Services/Setup/OnboardingDemoAutocompleteService.h"
#include "Application/Services/Setup/OnboardingDemoScriptedModelExecutor.h"
#include "Application/Services/Setup/OnboardingSetupService.h"
#include "Application/Services/Setup/OnboardingSetupSettingsProviding.h"
#include "Application/UI/DownloadProgressText.h"
#include "Application/UI/Onboarding/OnboardingDemoViewModel.h"
#include "Application/UI/Onboarding/OnboardingSetupViewModel.h"
#include "Application/UI/ProductWebSite.h"
#include "Diagnostics/DiagnosticLog.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/ModelDownloadManager.h"
#include "SuggestionHandoff/SuggestionInjectionPostAuthorization.h"

namespace corvaline {

namespace {

using DemoStatus = OnboardingDemoAutocompleteStatus;

}  // namespace

OnboardingView::Dependencies OnboardingView::Dependencies::standard() {
    return Dependencies{
        .setup = OnboardingSetupViewModel::make(OnboardingSetupService::make(OnboardingSetupService::Dependencies::standard())),
        .demo = OnboardingDemoViewModel::make(OnboardingDemoAutocompleteService::make(
            std::make_shared<OnboardingDemoScriptedModelExecutor>(), SuggestionInjectionPostAuthorization::unrestricted())),
    };
}

std::shared_ptr<OnboardingView> OnboardingView::make() { return make(Dependencies::standard()); }

std::shared_ptr<OnboardingView> OnboardingView::make(Dependencies dependencies) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto view = std::make_shared<OnboardingView>(Private{}, std::move(dependencies));
    view->start();
    DiagnosticLog::log([step = view->currentStep()] { return "[Onboarding] init complete initialStep=" + std::to_string(step); });
    return view;
}

OnboardingView::OnboardingView(Private, Dependencies dependencies)
    : currentStep_(0, &objectWillChange_),
      direction_(1, &objectWillChange_),
      showPermissionError_(false, &objectWillChange_),
      modelsPreExisting_(false, &objectWillChange_),
      setup_(std::move(dependencies.setup)),
      demo_(std::move(dependencies.demo)) {}

OnboardingView::~OnboardingView() {
    if (timer_) timer_->cancel();
}

void OnboardingView::start() {
    std::weak_ptr<OnboardingView> weakSelf = weak_from_this();
    timer_ = Task<void>::start([weakSelf]() -> Async<void> {
        const auto interval = std::chrono::duration<double>(OnboardingConfiguration::permissionPollIntervalSeconds);
        while (co_await sleepFor(std::chrono::duration_cast<std::chrono::nanoseconds>(interval))) {
            auto self = weakSelf.lock();
            if (!self) co_return;
            self->recheckAccess(false);
        }
    });
    activationObservation_ = desktop::Workspace::observeActivations([weakSelf](const desktop::RunningApplication& application) {
        if (application.processIdentifier != desktop::CurrentApplication::processIdentifier()) return;
        if (auto self = weakSelf.lock()) self->recheckAccess(true);
    });
}

const std::vector<OnboardingStepInfo>& OnboardingView::steps() {
    static const std::vector<OnboardingStepInfo> steps{
        {.symbol = "sparkles", .title = "Welcome"},
        {.symbol = "accessibility", .title = "Access"},
        {.symbol = "arrow.down.circle", .title = "Model"},
        {.symbol = "text.cursor", .title = "Demo"},
        {.symbol = "checkmark.seal", .title = "Ready"},
    };
    return steps;
}

int OnboardingView::pageStep() const { return std::clamp(currentStep(), 0, lastStep); }

bool OnboardingView::permissionsGranted() const {
    return setup_->accessibilityGranted().value() &&
           setup_->inputEventAccessState().value().is<OnboardingInputEventAccessState::Available>();
}

bool OnboardingView::tutorialComplete() const {
    return demo_->hasAcceptedSuggestion().value() && demo_->hasDismissedSuggestion().value();
}

std::string OnboardingView::permissionErrorText() const {
    if (!setup_->accessibilityGranted().value()) return "Turn on Text Field & Keyboard Access to continue.";
    if (setup_->inputEventAccessState().value().is<OnboardingInputEventAccessState::Checking>()) {
        return "Checking Text Field & Keyboard Access...";
    }
    return "Refresh Text Field & Keyboard Access to continue.";
}

bool OnboardingView::canFinishDownload() const {
    if (!setup_->downloadState().value().is<OnboardingModelDownloadState::Completed>()) return false;
    const std::function<bool()>& modelsPresent = setup_->setupService().modelsAreDownloadedProvider();
    return modelsPresent && modelsPresent();
}

OnboardingStepState OnboardingView::state(int stepIndex) const {
    if (stepIndex < currentStep()) return OnboardingStepState::complete;
    if (stepIndex == currentStep()) return OnboardingStepState::current;
    return OnboardingStepState::upcoming;
}

std::vector<OnboardingStepRow> OnboardingView::stepRows() const {
    std::vector<OnboardingStepRow> rows;
    for (std::size_t index = 0; index < steps().size(); ++index) {
        rows.push_back({.step = steps()[index], .state = state(static_cast<int>(index))});
    }
    return rows;
}

std::optional<std::string> OnboardingView::accessErrorLine() const {
    if (currentStep() != 1 || !showPermissionError() || permissionsGranted()) return std::nullopt;
    return permissionErrorText();
}

OnboardingForwardButton OnboardingView::forwardButton() const {
    switch (currentStep()) {
        case 0: return {.title = "Continue"};
        case 1:
            return {.title = "Continue",
                    .tint = permissionsGranted() ? std::nullopt : std::optional<ViewColor>(ViewColor::gray())};
        case 2: return {.title = "Continue", .isEnabled = canFinishDownload()};
        case 3:
            if (tutorialComplete()) return {.title = "Continue"};
            return {.title = "Skip Demo", .style = OnboardingButtonStyle::bordered};
        default: return {.title = "Start Writing"};
    }
}

void OnboardingView::pressForward() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!forwardButton().isEnabled) return;
    switch (currentStep()) {
        case 1: confirmAccess(); return;
        case 0:
        case 2:
        case 3: advanceStep(); return;
        default: complete(); return;
    }
}

void OnboardingView::goBack() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!showsBackButton()) return;
    const int step = currentStep();
    direction_.set(-1);
    currentStep_.set(step - 1);
    stepChanged(step, step - 1);
}

void OnboardingView::advanceStep() {
    CORVALINE_ASSERT_MAIN_THREAD();
    const int step = currentStep();
    if (step > 3) {
        DiagnosticLog::log([step] { return "[Onboarding] advanceStep() blocked: already at max step " + std::to_string(step); });
        return;
    }
    direction_.set(1);
    currentStep_.set(step + 1);
    stepChanged(step, step + 1);
    DiagnosticLog::log([step] {
        return "[Onboarding] Step transition: " + std::to_string(step) + " -> " + std::to_string(step + 1);
    });
}

void OnboardingView::confirmAccess() {
    std::weak_ptr<OnboardingView> weakSelf = weak_from_this();
    std::weak_ptr<OnboardingSetupViewModel> weakSetup = setup_;
    // Pressing again while one runs starts a second, independent confirmation.
    Task<void>::start([weakSelf, weakSetup]() -> Async<void> {
        auto setup = weakSetup.lock();
        if (!setup) co_return;
        const bool ready = co_await setup->confirmTextFieldAccessReady();
        auto self = weakSelf.lock();
        if (!self) co_return;
        if (ready) {
            self->showPermissionError_.set(false);
            if (const auto& settings = self->setup_->setupService().settings()) settings->disableSystemInlinePredictions();
            self->advanceStep();
        } else {
            self->showPermissionError_.set(true);
        }
    });
}

void OnboardingView::complete() {
    if (!setup_->completeOnboarding()) return;
    if (onClose_) onClose_();
}

void OnboardingView::recheckAccess(bool applicationBecameActive) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (currentStep() != 1) return;
    setup_->refreshAccessibilityPermission(applicationBecameActive);
    if (permissionsGranted() && showPermissionError()) showPermissionError_.set(false);
}

OnboardingPage OnboardingView::page(int step) const {
    switch (step) {
        case 0:
            return {.eyebrow = "Private AI autocomplete for Mac",
                    .title = "Finish emails, docs, messages, and work chat faster.",
                    .subtitle =
                        "Corvaline suggests useful next words inline while you type. Press Tab when it helps, "
                        "or keep typing when it does not."};
        case 1:
            return {.eyebrow = "macOS access",
                    .title = "Give Corvaline enough access to place suggestions correctly.",
                    .subtitle = "This lets the app read the focused field and insert only the suggestions you accept."};
        case 2:
            return {.eyebrow = "Local model",
                    .title = modelsPreExisting() ? "The local model is ready." : "Download the private on-device model.",
                    .subtitle = "Autocomplete runs locally so everyday work writing can stay on the Mac."};
        case 3:
            return {.eyebrow = "Guided practice",
                    .title = "Type a short reply, then practice Tab and Esc.",
                    .subtitle =
                        "This fixed example teaches the controls reliably. In your apps, Corvaline generates "
                        "suggestions privately on this Mac."};
        default:
            return {.eyebrow = "Ready",
                    .title = "Corvaline is ready.",
                    .subtitle =
                        "Stay in your writing app. Press Tab when a suggestion helps, or keep typing when it "
                        "does not."};
    }
}

const std::vector<WelcomeMetric>& OnboardingView::welcomeMetrics() {
    static const std::vector<WelcomeMetric> metrics{
        {.symbol = "lock.shield.fill", .title = "Private", .subtitle = "Autocomplete runs on this Mac.", .tint = ViewColor::green()},
        {.symbol = "text.cursor", .title = "In flow", .subtitle = "No pasting drafts into a chatbot.", .tint = ViewColor::blue()},
        {.symbol = "bolt.fill", .title = "Work writing", .subtitle = "Emails, docs, notes, messages, chat.", .tint = ViewColor::orange()},
    };
    return metrics;
}

void OnboardingView::openAgreementLink(std::string_view path) {
    if (path != "/eula" && path != "/privacy") return;
    (void)ProductWebSite::open(path);
}

PermissionCard OnboardingView::permissionCard() const {
    std::weak_ptr<OnboardingSetupViewModel> weakSetup = setup_;
    return PermissionCard{
        .icon = "accessibility",
        .title = "Text Field & Keyboard Access",
        .description = "Read the focused field, follow typing, and insert accepted suggestions.",
        .isGranted = permissionsGranted(),
        .buttonLabel = setup_->accessibilityGranted().value() ? "Refresh" : "Turn On",
        .action = [weakSetup] {
            if (auto setup = weakSetup.lock()) setup->requestAccessibilityPermission();
        },
    };
}

const std::vector<std::vector<InstructionStep>>& OnboardingView::permissionInstructionColumns() {
    static const std::vector<std::vector<InstructionStep>> columns{
        {{1, "Click Turn On"}, {2, "Find Corvaline in Accessibility"}, {3, "Turn Corvaline on"}},
        {{4, "Enter your Mac password"}, {5, "Return here"}},
    };
    return columns;
}

OnboardingModelStepContent OnboardingModelStepContent::make(const OnboardingModelDownloadState& state,
                                                            bool modelsPreExisting, double overallProgress,
                                                            bool isProgressDeterminate, const std::string& progressLabel,
                                                            const std::optional<std::string>& downloadError,
                                                            double modelSizeGigabytes) {
    OnboardingModelStepContent content;
    if (state.is<OnboardingModelDownloadState::Completed>()) {
        content.downloadTitle = "Download complete";
        content.downloadSymbol = "checkmark.circle.fill";
        content.downloadTint = ViewColor::green();
    } else if (state.is<OnboardingModelDownloadState::Failed>()) {
        content.downloadTitle = "Download failed";
        content.downloadSymbol = "exclamationmark.triangle.fill";
        content.downloadTint = ViewColor::red();
    } else {
        content.downloadTitle = modelsPreExisting ? "Model already downloaded" : "Downloading model";
        content.downloadSymbol = "arrow.down.circle.fill";
        content.downloadTint = ViewColor::accent();
    }

    content.sizeLine = DownloadProgressText::modelSizeLine(modelSizeGigabytes);

    const auto* downloading = state.as<OnboardingModelDownloadState::Downloading>();
    content.progressBar = ActiveDownloadProgressBar{.progress = overallProgress,
                                                    .isDeterminate = isProgressDeterminate,
                                                    .isActive = downloading != nullptr,
                                                    .tint = content.downloadTint};

    content.detailLine.push_back({.text = progressLabel});
    if (downloading) {
        if (isProgressDeterminate) content.detailLine.push_back({.text = downloading->status, .dotBefore = true});
        if (downloading->speed) content.detailLine.push_back({.text = *downloading->speed, .dotBefore = true});
        if (downloading->eta) content.detailLine.push_back({.text = *downloading->eta + " remaining", .dotBefore = true});
    } else if (state.is<OnboardingModelDownloadState::Completed>()) {
        content.detailLine.push_back({.text = "Download complete", .color = ViewColor::green(), .dotBefore = true});
    }

    if (downloadError) {
        content.error = OnboardingInlineStatus{.symbol = "exclamationmark.circle.fill", .text = *downloadError, .tint = ViewColor::red()};
    }
    return content;
}

OnboardingModelStepContent OnboardingView::modelStep() const {
    const ModelInfo model = ModelCacheConfiguration::primaryModel();
    OnboardingModelStepContent content = OnboardingModelStepContent::make(
        setup_->downloadState().value(), modelsPreExisting(), setup_->overallProgress().value(),
        setup_->isProgressDeterminate().value(), setup_->downloadProgressLabel(), setup_->downloadError().value(),
        model.sizeGigabytes);
    content.modelLine = DownloadProgressText::modelNameLine(model.name);
    // Installed, but not the model chosen: the embedded one stands in, and the step says why.
    if (setup_->downloadState().value().is<OnboardingModelDownloadState::Completed>()) {
        if (auto problem = ModelDownloadManager(ModelCacheConfiguration::standard()).chosenModelProblem()) {
            content.modelLine = DownloadProgressText::modelNameLine(std::string(ModelCacheConfiguration::embeddedModelName()));
            content.error = OnboardingInlineStatus{.symbol = "exclamationmark.triangle.fill",
                                                   .text = "The embedded trigram model serves until " + model.name +
                                                           " can be installed: " + *problem + ".",
                                                   .tint = ViewColor::orange()};
        }
    }
    return content;
}

OnboardingDemoStepContent OnboardingView::demoStep() const {
    const bool complete = tutorialComplete();
    const bool visible = demo_->hasVisibleSuggestion().value();
    const bool accepted = demo_->hasAcceptedSuggestion().value();
    const bool dismissed = demo_->hasDismissedSuggestion().value();
    const DemoStatus& status = demo_->status().value();

    OnboardingDemoStepContent content;
    content.conversation = {
        {.sender = "Marlow", .message = "The client moved the deadline to next Friday."},
        {.sender = "Perrin", .message = "Can you join a quick sync this afternoon to adjust the timeline?"},
    };
    content.statusText = demo_->statusText();
    if (status.is<DemoStatus::PreparingSuggestion>() || status.is<DemoStatus::Accepting>()) {
        content.indicator = OnboardingDemoStepContent::Indicator::activity;
    } else if (status.is<DemoStatus::SuggestionVisible>()) {
        content.indicatorColor = ViewColor::green();
    } else if (status.is<DemoStatus::Failed>()) {
        content.indicatorColor = ViewColor::orange();
    }
    content.initialText = demo_->initialText();
    content.placeholder = "Type: Yes, I";
    content.isEditable = !complete;
    content.checklist = {
        {.done = accepted, .active = visible && !accepted, .keyLabel = "Tab", .description = "Accept the next word"},
        {.done = dismissed, .active = visible && accepted && !dismissed, .keyLabel = "Esc", .description = "Dismiss the rest"},
    };
    content.cardBorder = complete ? ViewColor::green(0.42) : ViewColor::primary(0.08);
    if (complete) {
        content.statusLine = OnboardingInlineStatus{
            .symbol = "checkmark.circle.fill",
            .text = "That is the core loop: Tab accepts the next useful word; Esc\u2014or continuing to type\u2014dismisses the rest.",
            .tint = ViewColor::green()};
    } else if (const auto* failed = status.as<DemoStatus::Failed>()) {
        content.statusLine = OnboardingInlineStatus{.symbol = "exclamationmark.triangle.fill", .text = failed->message, .tint = ViewColor::orange()};
    }
    return content;
}

const std::vector<ReadyRow>& OnboardingView::readyRows() {
    static const std::vector<ReadyRow> rows{
        {.symbol = "checkmark.circle.fill", .text = "Text Field & Keyboard Access checked"},
        {.symbol = "checkmark.circle.fill", .text = "Local model ready"},
        {.symbol = "menubar.rectangle", .text = "Menu bar controls available"},
    };
    return rows;
}

void OnboardingView::stepChanged(int from, int to) {
    if (from == 3) demoPageDisappeared();
    if (to == 1) accessPageAppeared();
    if (to == 2) modelPageAppeared();
}

void OnboardingView::accessPageAppeared() {
    if (showPermissionError()) showPermissionError_.set(false);
    setup_->refreshAccessibilityPermission(false);
    if (permissionsGranted() && showPermissionError()) showPermissionError_.set(false);
}

void OnboardingView::modelPageAppeared() { modelsPreExisting_.set(setup_->prepareDownloadStep()); }

void OnboardingView::demoPageDisappeared() { demo_->deactivate(); }

void OnboardingView::handleTutorialAcceptRequest() {
    if (tutorialComplete()) return;
    std::weak_ptr<OnboardingDemoViewModel> weakDemo = demo_;
    Task<void>::start([weakDemo]() -> Async<void> {
        auto demo = weakDemo.lock();
        if (!demo) co_return;
        if (co_await demo->acceptVisibleSuggestion()) {
            DiagnosticLog::log([] { return std::string("[Tutorial] Tab accepted guided autocomplete during onboarding demo"); });
        }
    });
}

void OnboardingView::handleTutorialDismiss() {
    demo_->dismissVisibleSuggestion();
    DiagnosticLog::log([] { return std::string("[Tutorial] Suggestion dismissed during onboarding demo"); });
}

void OnboardingView::handleTutorialTypedWhileGhostShown() {
    demo_->handleTypedWhileGhostShown();
    if (demo_->hasAcceptedSuggestion().value()) {
        DiagnosticLog::log([] { return std::string("[Tutorial] User kept typing after accepting onboarding demo suggestion"); });
    }
}

void OnboardingView::handleTutorialTextChanged(const std::string& text) {
    if (!tutorialComplete()) demo_->handleTextChanged(text);
}

void OnboardingView::handleTutorialFocus() { demo_->handleFocus(demo_->draft().value()); }

void OnboardingView::tutorialTextViewReady(const std::shared_ptr<OnboardingTutorialGhostBuffer>& textView) {
    demo_->bindTextView(textView);
}

void OnboardingView::tutorialTextViewRemoved(const std::shared_ptr<OnboardingTutorialGhostBuffer>& textView) {
    if (demo_->textView() == textView) demo_->deactivate();
}

}  // namespace corvaline
