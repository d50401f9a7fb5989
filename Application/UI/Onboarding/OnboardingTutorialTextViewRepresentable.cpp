#include "Application/UI/Onboarding/OnboardingTutorialTextViewRepresentable.h"

#include "Application/UI/Onboarding/OnboardingTutorialGhostBuffer.h"
#include "Application/UI/Onboarding/OnboardingTutorialNSTextView.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/UnicodeText.h"

#include <QtCore/QPointer>
#include <QtGui/QTextDocument>

namespace corvaline {

void OnboardingTutorialTextViewRepresentable::installHandlers(OnboardingTutorialGhostBuffer& textView) const {
    textView.setOnAcceptRequested(onAcceptRequested);
    textView.setOnDismissed(onDismissed);
    textView.setOnTypedWhileGhostShown(onTypedWhileGhostShown);
    textView.setOnTextChanged(onTextChanged);
    textView.setOnFocused(onFocused);
}

OnboardingTutorialNSTextView* OnboardingTutorialTextViewRepresentable::makeNSView(
    const std::shared_ptr<Coordinator>& coordinator, QWidget* parent) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto buffer = std::make_shared<OnboardingTutorialGhostBuffer>();
    buffer->setRealText(initialText);
    buffer->setPlaceholder(placeholder);
    installHandlers(*buffer);

    auto* view = new OnboardingTutorialNSTextView(buffer, parent);
    view->setReadOnly(!isEditable);
    QFont viewFont = font;
    if (viewFont.pointSizeF() <= 0) viewFont.setPointSizeF(15);
    view->setFont(viewFont);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundVisible(false);
    view->viewport()->setAutoFillBackground(false);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setTextInset(static_cast<int>(textContainerInsetWidth + lineFragmentPadding),
                       static_cast<int>(textContainerInsetHeight));
    view->setMinimumHeight(86);

    coordinator->textView = buffer;
    coordinator->isMounted = true;
    coordinator->onTextViewReady = onTextViewReady;
    coordinator->onTextViewRemoved = onTextViewRemoved;

    // A task begins on a later turn: by then the field is in its window.
    const std::size_t caret = text::utf16Length(initialText);
    Task<void>::start([weakCoordinator = std::weak_ptr<Coordinator>(coordinator),
                       weakBuffer = std::weak_ptr<OnboardingTutorialGhostBuffer>(buffer), widget = QPointer(view),
                       caret]() -> Async<void> {
        auto coordinator = weakCoordinator.lock();
        auto buffer = weakBuffer.lock();
        if (!coordinator || !buffer || !coordinator->isMounted || coordinator->textView.lock() != buffer) co_return;
        if (TextViewHandler ready = coordinator->onTextViewReady) ready(buffer);
        if (widget && widget->window() && widget->window()->isVisible()) widget->setFocus(Qt::OtherFocusReason);
        buffer->select({.anchor = caret, .position = caret});
    });
    return view;
}

void OnboardingTutorialTextViewRepresentable::updateNSView(OnboardingTutorialNSTextView& view, Coordinator& coordinator) const {
    CORVALINE_ASSERT_MAIN_THREAD();
    view.setReadOnly(!isEditable);
    view.buffer()->setPlaceholder(placeholder);
    installHandlers(*view.buffer());
    coordinator.onTextViewReady = onTextViewReady;
    coordinator.onTextViewRemoved = onTextViewRemoved;
}

void OnboardingTutorialTextViewRepresentable::dismantleNSView(OnboardingTutorialNSTextView& view, Coordinator& coordinator) {
    CORVALINE_ASSERT_MAIN_THREAD();
    coordinator.isMounted = false;
    const std::shared_ptr<OnboardingTutorialGhostBuffer>& buffer = view.buffer();
    if (TextViewHandler removed = coordinator.onTextViewRemoved) removed(buffer);
    if (buffer->isGhostShown()) buffer->stripGhostFromStorage();
    buffer->setOnAcceptRequested({});
    buffer->setOnDismissed({});
    buffer->setOnTypedWhileGhostShown({});
    buffer->setOnTextChanged({});
    buffer->setOnFocused({});
    coordinator.textView.reset();
    coordinator.onTextViewReady = {};
    coordinator.onTextViewRemoved = {};
}

}  // namespace corvaline
