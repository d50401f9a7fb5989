#include "Application/UI/Onboarding/OnboardingDemoViewModel.h"

#include "Application/UI/Onboarding/OnboardingTutorialGhostBuffer.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Generation.h"

namespace corvaline {

using Status = OnboardingDemoAutocompleteStatus;

std::shared_ptr<OnboardingDemoViewModel> OnboardingDemoViewModel::make(
    std::shared_ptr<OnboardingDemoAutocompleteService> service) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto viewModel = std::make_shared<OnboardingDemoViewModel>(Private{}, std::move(service));
    viewModel->installServiceHandlers();
    return viewModel;
}

OnboardingDemoViewModel::OnboardingDemoViewModel(Private, std::shared_ptr<OnboardingDemoAutocompleteService> service)
    : status_(Status::idle(), &objectWillChange_),
      hasVisibleSuggestion_(false, &objectWillChange_),
      hasAcceptedSuggestion_(false, &objectWillChange_),
      hasDismissedSuggestion_(false, &objectWillChange_),
      draft_(std::string(), &objectWillChange_),
      service_(std::move(service)) {}

OnboardingDemoViewModel::~OnboardingDemoViewModel() {
    if (activationTask_) activationTask_->cancel();
    if (dismissalTask_) dismissalTask_->cancel();
}

void OnboardingDemoViewModel::installServiceHandlers() {
    std::weak_ptr<OnboardingDemoViewModel> weakSelf = weak_from_this();
    service_->setOnStatusChanged([weakSelf](const Status& status) {
        if (auto self = weakSelf.lock()) self->status_.set(status);
    });
    service_->setOnShowSuggestion([weakSelf](const std::string& text) {
        auto self = weakSelf.lock();
        if (!self || !self->isPresented_) return false;
        auto field = self->textView_.lock();
        if (!field) return false;
        self->hasVisibleSuggestion_.set(true);
        field->showGhost(text);
        return true;
    });
    service_->setOnClearSuggestion([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->hasVisibleSuggestion_.set(false);
        if (auto field = self->textView_.lock(); field && field->isGhostShown()) field->stripGhostFromStorage();
    });
    service_->setOnInjectSuggestion([weakSelf](const std::string& text) -> std::optional<std::string> {
        auto self = weakSelf.lock();
        if (!self || !self->isPresented_) return std::nullopt;
        auto field = self->textView_.lock();
        if (!field) return std::nullopt;
        field->insertAcceptedSuggestion(text);
        self->draft_.set(field->realText());
        return self->draft_.value();
    });
}

void OnboardingDemoViewModel::installFieldHandlers(OnboardingTutorialGhostBuffer& textView) {
    std::weak_ptr<OnboardingDemoViewModel> weakSelf = weak_from_this();
    textView.setOnAcceptRequested([weakSelf] {
        Task<void>::start([weakSelf]() -> Async<void> {
            auto self = weakSelf.lock();
            if (!self) co_return;
            (void)co_await self->acceptVisibleSuggestion();
        });
    });
    textView.setOnDismissed([weakSelf] {
        if (auto self = weakSelf.lock()) self->dismissVisibleSuggestion();
    });
    textView.setOnTypedWhileGhostShown([weakSelf] {
        if (auto self = weakSelf.lock()) self->handleTypedWhileGhostShown();
    });
    textView.setOnTextChanged([weakSelf](const std::string& text) {
        if (auto self = weakSelf.lock()) self->handleTextChanged(text);
    });
    textView.setOnFocused([weakSelf] {
        if (auto self = weakSelf.lock()) self->handleFocus(self->draft_.value());
    });
}

bool OnboardingDemoViewModel::isPracticeComplete() const {
    return hasAcceptedSuggestion_.value() && hasDismissedSuggestion_.value();
}

std::string OnboardingDemoViewModel::initialText() const { return isPracticeComplete() ? draft_.value() : std::string(); }

std::string OnboardingDemoViewModel::statusText() const {
    if (isPracticeComplete()) return "Practice complete";
    const Status& status = status_.value();
    if (status.is<Status::Idle>() || status.is<Status::WaitingForStarter>()) return "Model ready";
    if (status.is<Status::PreparingSuggestion>()) return "Preparing example";
    if (status.is<Status::SuggestionVisible>()) return "Suggestion ready";
    if (status.is<Status::Accepting>()) return "Accepting";
    return "Practice unavailable";
}

void OnboardingDemoViewModel::clearProgress() {
    hasAcceptedSuggestion_.set(false);
    hasDismissedSuggestion_.set(false);
    hasVisibleSuggestion_.set(false);
}

std::string OnboardingDemoViewModel::boundRealTextOrDraft() const {
    auto field = textView_.lock();
    return field ? field->realText() : draft_.value();
}

bool OnboardingDemoViewModel::isCurrent(uint64_t generation, const std::weak_ptr<OnboardingTutorialGhostBuffer>& field,
                                        bool hadField) const {
    if (!isPresented_ || presentationGeneration_ != generation) return false;
    auto bound = textView_.lock();
    // With no field noted, a field bound since also counts as another presentation.
    if (!hadField) return !bound;
    auto noted = field.lock();
    return noted && bound == noted;
}

void OnboardingDemoViewModel::bindTextView(const std::shared_ptr<OnboardingTutorialGhostBuffer>& textView) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto previous = textView_.lock();
    if (previous && previous == textView) return;
    if (previous) {
        if (activationTask_) activationTask_->cancel();
        if (dismissalTask_) dismissalTask_->cancel();
        activationTask_.reset();
        dismissalTask_.reset();
        service_->deactivate();
    }
    presentationGeneration_ = nextGeneration(presentationGeneration_);
    if (previous && previous->isGhostShown()) previous->stripGhostFromStorage();
    textView_ = textView;
    isPresented_ = true;
    if (isPracticeComplete()) {
        // A completed practice only shows its final text; the service stays inactive.
        textView->setRealText(draft_.value());
        hasVisibleSuggestion_.set(false);
        return;
    }
    clearProgress();
    draft_.set(textView->realText());
    if (activationTask_) activationTask_->cancel();
    activationTask_.emplace(Task<void>::start(
        [weakSelf = weak_from_this(), weakField = std::weak_ptr<OnboardingTutorialGhostBuffer>(textView)]() -> Async<void> {
            auto self = weakSelf.lock();
            auto field = weakField.lock();
            if (!self || !field || !self->isPresented_ || self->textView_.lock() != field) co_return;
            std::shared_ptr<OnboardingDemoAutocompleteService> service = self->service_;
            std::string initialDraft = field->realText();
            self.reset();
            co_await service->activate(std::move(initialDraft));
        }));
}

void OnboardingDemoViewModel::deactivate() {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto field = textView_.lock();
    if (!isPresented_ && !field) return;
    presentationGeneration_ = nextGeneration(presentationGeneration_);
    isPresented_ = false;
    if (activationTask_) activationTask_->cancel();
    if (dismissalTask_) dismissalTask_->cancel();
    activationTask_.reset();
    dismissalTask_.reset();
    if (field && field->isGhostShown()) field->stripGhostFromStorage();
    textView_.reset();
    hasVisibleSuggestion_.set(false);
    service_->deactivate();
    if (isPracticeComplete()) return;
    clearProgress();
    draft_.set(std::string());
    status_.set(Status::idle());
}

void OnboardingDemoViewModel::handleTextChanged(const std::string& text) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!isPresented_ || isPracticeComplete()) return;
    draft_.set(text);
    service_->updateDraft(text);
}

void OnboardingDemoViewModel::handleFocus(const std::string& text) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!isPresented_ || isPracticeComplete() || text.empty()) return;
    service_->handleFocus(text);
}

Async<bool> OnboardingDemoViewModel::acceptVisibleSuggestion() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!isPresented_ || isPracticeComplete()) co_return false;
    auto self = shared_from_this();
    const uint64_t generation = presentationGeneration_;
    const std::weak_ptr<OnboardingTutorialGhostBuffer> field = textView_;
    const bool hadField = !field.expired();
    std::shared_ptr<OnboardingDemoAutocompleteService> service = service_;
    if (!co_await service->acceptVisibleSuggestion()) co_return false;
    if (!isCurrent(generation, field, hadField)) co_return false;
    hasAcceptedSuggestion_.set(true);
    draft_.set(boundRealTextOrDraft());
    co_return true;
}

void OnboardingDemoViewModel::dismissVisibleSuggestion() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!isPresented_ || isPracticeComplete()) return;
    const uint64_t generation = presentationGeneration_;
    const std::weak_ptr<OnboardingTutorialGhostBuffer> field = textView_;
    const bool hadField = !field.expired();
    if (dismissalTask_) dismissalTask_->cancel();
    dismissalTask_.emplace(
        Task<void>::start([weakSelf = weak_from_this(), service = service_, generation, field, hadField]() -> Async<void> {
            if (!co_await service->dismissVisibleSuggestion()) co_return;
            auto self = weakSelf.lock();
            if (!self || !self->isCurrent(generation, field, hadField)) co_return;
            self->hasVisibleSuggestion_.set(false);
            if (self->hasAcceptedSuggestion_.value()) {
                self->hasDismissedSuggestion_.set(true);
                self->draft_.set(self->boundRealTextOrDraft());
            }
        }));
}

void OnboardingDemoViewModel::handleTypedWhileGhostShown() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!isPresented_ || !hasAcceptedSuggestion_.value() || isPracticeComplete()) return;
    hasDismissedSuggestion_.set(true);
    hasVisibleSuggestion_.set(false);
    draft_.set(boundRealTextOrDraft());
}

}  // namespace corvaline
