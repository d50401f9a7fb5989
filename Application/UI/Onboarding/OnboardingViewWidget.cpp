#include "Application/UI/Onboarding/OnboardingViewWidget.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QMetaObject>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QVariantAnimation>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include "Application/Services/Setup/OnboardingConfiguration.h"
#include "Application/UI/ActiveDownloadProgressBarWidget.h"
#include "Application/UI/Onboarding/OnboardingComponentWidgets.h"
#include "Application/UI/Onboarding/OnboardingDemoViewModel.h"
#include "Application/UI/Onboarding/OnboardingSetupViewModel.h"
#include "Application/UI/Onboarding/OnboardingTutorialNSTextView.h"
#include "Application/UI/Onboarding/OnboardingView.h"
#include "Application/UI/SymbolImage.h"
#include "Application/UI/ViewWidgets.h"

namespace corvaline {

using namespace views;

// Holds the shown page and slides a new one in.
class OnboardingPageHost final : public QWidget {
public:
    OnboardingPageHost() {
        slide_ = new QVariantAnimation(this);
        slide_->setDuration(static_cast<int>(OnboardingView::stepTransitionSeconds * 1000));
        slide_->setEasingCurve(QEasingCurve::InOutQuad);
        connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            progress_ = value.toDouble();
            place();
        });
        connect(slide_, &QVariantAnimation::finished, this, [this] {
            progress_ = 1;
            if (page_) page_->setGraphicsEffect(nullptr);
            place();
        });
    }

    void setPage(QWidget* page, int direction) {
        slide_->stop();
        if (page_) {
            page_->hide();
            page_->deleteLater();
        }
        page_ = page;
        page_->setParent(this);
        direction_ = direction > 0 ? 1 : -1;
        progress_ = 1;
        if (views::animationsEnabled() && isVisible() && width() > 0) {
            progress_ = 0;
            page_->setGraphicsEffect(new QGraphicsOpacityEffect(page_));
            slide_->setStartValue(0.0);
            slide_->setEndValue(1.0);
            slide_->start();
        }
        place();
        page_->show();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() {
        if (!page_) return;
        const int offset = static_cast<int>((1 - progress_) * width() * direction_);
        page_->setGeometry(offset, 0, width(), height());
        if (auto* fade = dynamic_cast<QGraphicsOpacityEffect*>(page_->graphicsEffect())) fade->setOpacity(progress_);
    }

    QWidget* page_ = nullptr;
    QVariantAnimation* slide_ = nullptr;
    double progress_ = 1;
    int direction_ = 1;
};

void OnboardingViewWidget::Slot::replace(QWidget* next) {
    if (content) {
        host->removeWidget(content);
        content->deleteLater();
        content->hide();
    }
    content = next;
    if (content) host->addWidget(content);
}

OnboardingViewWidget::OnboardingViewWidget(std::shared_ptr<OnboardingView> view, QWidget* parent)
    : QWidget(parent), view_(std::move(view)) {
    setWindowTitle(qtext(title));
    setMinimumSize(static_cast<int>(OnboardingConfiguration::windowWidth),
                   static_cast<int>(OnboardingConfiguration::windowHeight));
    resize(minimumSize());

    auto* layout = row(this, 0);

    rail_ = new QWidget;
    rail_->setFixedWidth(214);
    fillBackground(rail_, ViewColor::of(ViewColor::Role::underPageBackground, 0.78));
    auto* railLayout = column(rail_, 22);
    railLayout->setContentsMargins(22, 22, 22, 22);
    auto* header = new QWidget;
    auto* headerLayout = row(header, 11);
    auto* icon = new SymbolBadge("sparkles", 20, ViewColor::white(), 38, ViewColor::accent());
    headerLayout->addWidget(icon);
    auto* names = new QWidget;
    auto* namesLayout = column(names, 1);
    namesLayout->addWidget(label("Corvaline", systemFont(16, true), ViewColor::primary()));
    namesLayout->addWidget(label("Setup", styleFont(TextStyle::caption), ViewColor::secondary()));
    headerLayout->addWidget(names);
    headerLayout->addStretch(1);
    railLayout->addWidget(header);
    auto* rows = new QWidget;
    railRows_ = column(rows, 7);
    railLayout->addWidget(rows);
    railLayout->addStretch(1);
    auto* promises = new QWidget;
    auto* promisesLayout = column(promises, 6);
    for (const auto& [symbol, text] : {std::pair{"lock.shield", "Private by design"}, std::pair{"keyboard", "Tab stays in control"},
                                       std::pair{"text.bubble", "No draft pasting"}}) {
        auto* promise = new QWidget;
        auto* promiseLayout = row(promise, 6);
        promiseLayout->addWidget(new SymbolBadge(symbol, 11, ViewColor::secondary(), 14, ViewColor::clear()));
        promiseLayout->addWidget(label(text, styleFont(TextStyle::caption), ViewColor::secondary()));
        promiseLayout->addStretch(1);
        promisesLayout->addWidget(promise);
    }
    railLayout->addWidget(promises);
    layout->addWidget(rail_);

    auto* separator = new QWidget;
    separator->setFixedWidth(1);
    fillBackground(separator, ViewColor::of(ViewColor::Role::separator, 0.65));
    layout->addWidget(separator);

    auto* main = new QWidget;
    fillBackground(main, ViewColor::of(ViewColor::Role::windowBackground));
    mainColumn_ = column(main, 0);
    pageHost_ = new OnboardingPageHost;
    mainColumn_->addWidget(pageHost_, 1);
    layout->addWidget(main, 1);

    for (const ObjectWillChange* source :
         {&view_->objectWillChange(), &view_->setup()->objectWillChange(), &view_->demo()->objectWillChange()}) {
        subscriptions_.push_back(source->subscribe([this] { scheduleRefresh(); }));
    }
    refresh();
}

OnboardingViewWidget::~OnboardingViewWidget() {
    subscriptions_.clear();
    dismantlePracticeField();
}

void OnboardingViewWidget::scheduleRefresh() {
    // Observers announce before the value is stored: read it one turn later.
    if (refreshScheduled_) return;
    refreshScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void OnboardingViewWidget::refresh() {
    refreshScheduled_ = false;
    // Only what changed is drawn again: a page is built, and slides in, when the step changes,
    // never because a re-check found the same access as before.
    rebuildRail();
    if (shownPage_ != view_->pageStep()) {
        rebuildPage();
    } else if (shownPage_ == 3) {
        rebuildDemoState();
    } else if (shownPage_ == 2) {
        rebuildModelState();
    } else if (shownPage_ == 1) {
        rebuildAccessState();
    }
    rebuildFooter();
}

void OnboardingViewWidget::rebuildRail() {
    std::vector<OnboardingStepRow> rows = view_->stepRows();
    if (rows == shownRail_) return;
    while (QLayoutItem* item = railRows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    for (const OnboardingStepRow& stepRow : rows) railRows_->addWidget(makeStepRow(stepRow));
    shownRail_ = std::move(rows);
}

void OnboardingViewWidget::rebuildFooter() {
    FooterLook look{.errorLine = view_->accessErrorLine(), .showsBack = view_->showsBackButton(), .forward = view_->forwardButton()};
    if (shownFooter_ == look) return;
    shownFooter_ = look;
    if (footer_) {
        mainColumn_->removeWidget(footer_);
        footer_->hide();
        footer_->deleteLater();
    }
    footer_ = new QWidget;
    footer_->setObjectName("footer");
    fillBackground(footer_, ViewColor::of(ViewColor::Role::windowBackground));
    auto* layout = column(footer_, 0);
    layout->setAlignment(Qt::Alignment());
    layout->setContentsMargins(24, 16, 24, 16);
    accessErrorLabel_ = nullptr;
    if (const std::optional<std::string>& error = look.errorLine) {
        accessErrorLabel_ = label(*error, styleFont(TextStyle::caption), ViewColor::red());
        accessErrorLabel_->setAlignment(Qt::AlignCenter);
        layout->addWidget(accessErrorLabel_);
        layout->addSpacing(8);
    }
    auto* buttons = new QWidget;
    auto* buttonsLayout = row(buttons, 12);
    backButton_ = nullptr;
    if (look.showsBack) {
        backButton_ = new QPushButton("Back");
        backButton_->setAutoDefault(false);
        backButton_->setFocusPolicy(Qt::NoFocus);
        connect(backButton_, &QPushButton::clicked, this, [this] { view_->goBack(); });
        buttonsLayout->addWidget(backButton_);
    }
    buttonsLayout->addStretch(1);
    const OnboardingForwardButton& forward = look.forward;
    forwardButton_ = new QPushButton(qtext(forward.title));
    forwardButton_->setAutoDefault(false);
    forwardButton_->setFocusPolicy(Qt::NoFocus);
    forwardButton_->setEnabled(forward.isEnabled);
    if (forward.style == OnboardingButtonStyle::borderedProminent) {
        makeProminent(forwardButton_, forward.tint);
    }
    connect(forwardButton_, &QPushButton::clicked, this, [this] { view_->pressForward(); });
    buttonsLayout->addWidget(forwardButton_);
    layout->addWidget(buttons);
    mainColumn_->addWidget(footer_);
}

void OnboardingViewWidget::dismantlePracticeField() {
    if (!practiceField_) return;
    OnboardingTutorialTextViewRepresentable::dismantleNSView(*practiceField_, *practiceCoordinator_);
    practiceField_->hide();
    practiceField_->deleteLater();
    practiceField_ = nullptr;
    practiceCoordinator_.reset();
}

void OnboardingViewWidget::rebuildPage() {
    dismantlePracticeField();
    demoCard_ = nullptr;
    demoHeader_ = {};
    demoChecklist_ = {};
    demoStatusLine_ = {};
    modelHeader_ = {};
    modelBar_ = nullptr;
    modelDetail_ = {};
    modelError_ = {};
    accessState_ = {};
    shownAccess_.reset();
    shownPage_ = view_->pageStep();
    QWidget* content = nullptr;
    switch (shownPage_) {
        case 0: content = welcomeContent(); break;
        case 1: content = accessContent(); break;
        case 2: content = modelContent(); break;
        case 3: content = demoContent(); break;
        default: content = readyContent(); break;
    }
    page_ = makePage(view_->page(shownPage_), content);
    page_->setObjectName("page");
    pageHost_->setPage(page_, view_->direction());
}

bool OnboardingViewWidget::handleKey(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        view_->pressForward();
        return true;
    }
    if (event->key() == Qt::Key_Left && event->modifiers() == Qt::ControlModifier) {
        view_->goBack();
        return true;
    }
    return false;
}

void OnboardingViewWidget::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool OnboardingViewWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == practiceField_ && event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvaline
