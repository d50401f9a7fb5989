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

namespace {

QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(QWidget* owner, int spacing) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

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
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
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

QWidget* OnboardingViewWidget::welcomeContent() {
    auto* content = new QWidget;
    auto* layout = column(content, 14);
    auto* metrics = new QWidget;
    auto* metricsLayout = row(metrics, 14);
    for (const WelcomeMetric& metric : OnboardingView::welcomeMetrics()) metricsLayout->addWidget(makeWelcomeMetric(metric));
    metricsLayout->addStretch(1);
    layout->addWidget(metrics);
    layout->addSpacing(8);
    auto* agreement = new QLabel(
        "By continuing, you agree to the <a href=\"/eula\" style=\"color:#007aff\">EULA</a> and "
        "<a href=\"/privacy\" style=\"color:#007aff\">Privacy Policy</a>.");
    agreement->setObjectName("agreement");
    agreement->setTextFormat(Qt::RichText);
    agreement->setFont(styleFont(TextStyle::caption));
    setTextColor(agreement, ViewColor::secondary());
    agreement->setOpenExternalLinks(false);
    connect(agreement, &QLabel::linkActivated, this,
            [](const QString& path) { OnboardingView::openAgreementLink(path.toStdString()); });
    layout->addWidget(agreement);
    return content;
}

QWidget* OnboardingViewWidget::accessContent() {
    auto* content = new QWidget;
    auto* layout = column(content, 0);
    auto* host = new QWidget;
    accessState_.host = column(host, 0);
    layout->addWidget(host);
    rebuildAccessState();
    return content;
}

void OnboardingViewWidget::rebuildAccessState() {
    if (!accessState_.host) return;
    const PermissionCard card = view_->permissionCard();
    const AccessLook look{.isGranted = card.isGranted, .buttonLabel = card.buttonLabel,
                          .showsInstructions = view_->showsPermissionInstructions()};
    if (shownAccess_ == look) return;
    const bool grantChanged = shownAccess_ && shownAccess_->isGranted != look.isGranted;
    shownAccess_ = look;

    auto* content = new QWidget;
    auto* layout = column(content, 14);
    QWidget* cardWidget = makePermissionCard(card);
    // The card's new look fades in where access changed while the page was shown.
    if (grantChanged && animationsEnabled()) {
        auto* fade = new QGraphicsOpacityEffect(cardWidget);
        cardWidget->setGraphicsEffect(fade);
        auto* animation = new QPropertyAnimation(fade, "opacity", cardWidget);
        animation->setDuration(static_cast<int>(PermissionCard::stateAnimationSeconds * 1000));
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        connect(animation, &QPropertyAnimation::finished, cardWidget, [cardWidget] { cardWidget->setGraphicsEffect(nullptr); });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    layout->addWidget(cardWidget);
    if (look.showsInstructions) {
        auto* box = new RoundedPanel(8, ViewColor::blue(0.07), ViewColor::blue(0.2));
        box->setObjectName("permissionInstructions");
        auto* columns = row(box, 20);
        columns->setContentsMargins(14, 14, 14, 14);
        for (const std::vector<InstructionStep>& steps : OnboardingView::permissionInstructionColumns()) {
            auto* stepsColumn = new QWidget;
            auto* stepsLayout = column(stepsColumn, 8);
            for (const InstructionStep& step : steps) stepsLayout->addWidget(makeInstructionStep(step));
            stepsLayout->addStretch(1);
            columns->addWidget(stepsColumn, 1);
        }
        layout->addWidget(leading(box, 520));
    }
    accessState_.replace(content);
}

QWidget* OnboardingViewWidget::modelContent() {
    auto* content = new QWidget;
    auto* layout = column(content, 18);
    auto slot = [&layout](Slot& slot) {
        auto* host = new QWidget;
        slot.host = column(host, 0);
        layout->addWidget(host);
    };
    slot(modelHeader_);
    modelBar_ = new ActiveDownloadProgressBarWidget(view_->modelStep().progressBar);
    modelBar_->setObjectName("progressBar");
    layout->addWidget(leading(modelBar_, 430));
    slot(modelDetail_);
    slot(modelError_);
    rebuildModelState();
    return leading(content, 500);
}

void OnboardingViewWidget::rebuildModelState() {
    if (!modelBar_) return;
    const OnboardingModelStepContent model = view_->modelStep();

    auto* header = new QWidget;
    auto* headerLayout = row(header, 16);
    headerLayout->addWidget(new SymbolBadge(model.downloadSymbol, 24, model.downloadTint, 54, model.downloadTint.withOpacity(0.14)));
    auto* titles = new QWidget;
    auto* titlesLayout = column(titles, 4);
    QLabel* title = label(model.downloadTitle, systemFont(17, true), ViewColor::primary());
    title->setObjectName("downloadTitle");
    titlesLayout->addWidget(title);
    titlesLayout->addWidget(label(model.sizeLine, styleFont(TextStyle::callout), ViewColor::secondary()));
    headerLayout->addWidget(titles);
    headerLayout->addStretch(1);
    modelHeader_.replace(header);

    modelBar_->setBar(model.progressBar);

    auto* detail = new QWidget;
    detail->setObjectName("detailLine");
    auto* detailLayout = row(detail, 6);
    for (const OnboardingDetailPiece& piece : model.detailLine) {
        if (piece.dotBefore) detailLayout->addWidget(dot());
        detailLayout->addWidget(label(piece.text, styleFont(TextStyle::caption), piece.color));
    }
    detailLayout->addStretch(1);
    modelDetail_.replace(detail);

    QWidget* block = nullptr;
    if (model.error) {
        block = new QWidget;
        auto* blockLayout = column(block, 12);
        blockLayout->addWidget(makeInlineStatus(*model.error));
        auto* retry = new QPushButton(qtext(SymbolImage::glyph(OnboardingModelStepContent::retrySymbol)) + " " +
                                      qtext(OnboardingModelStepContent::retryTitle));
        retry->setObjectName("retryButton");
        retry->setAutoDefault(false);
        std::weak_ptr<OnboardingSetupViewModel> weakSetup = view_->setup();
        connect(retry, &QPushButton::clicked, this, [weakSetup] {
            if (auto setup = weakSetup.lock()) setup->startDownload();
        });
        blockLayout->addWidget(retry, 0, Qt::AlignLeft);
    }
    modelError_.replace(block);
}

OnboardingTutorialTextViewRepresentable OnboardingViewWidget::practiceFieldDescription() const {
    const OnboardingDemoStepContent demo = view_->demoStep();
    std::weak_ptr<OnboardingView> weakView = view_;
    auto call = [weakView](auto method) {
        return [weakView, method] {
            if (auto view = weakView.lock()) ((*view).*method)();
        };
    };
    QFont font = systemFont(15);
    return OnboardingTutorialTextViewRepresentable{
        .initialText = demo.initialText,
        .placeholder = demo.placeholder,
        .font = font,
        .isEditable = demo.isEditable,
        .onAcceptRequested = call(&OnboardingView::handleTutorialAcceptRequest),
        .onDismissed = call(&OnboardingView::handleTutorialDismiss),
        .onTypedWhileGhostShown = call(&OnboardingView::handleTutorialTypedWhileGhostShown),
        .onTextChanged = [weakView](const std::string& text) {
            if (auto view = weakView.lock()) view->handleTutorialTextChanged(text);
        },
        .onFocused = call(&OnboardingView::handleTutorialFocus),
        .onTextViewReady = [weakView](const std::shared_ptr<OnboardingTutorialGhostBuffer>& textView) {
            if (auto view = weakView.lock()) view->tutorialTextViewReady(textView);
        },
        .onTextViewRemoved = [weakView](const std::shared_ptr<OnboardingTutorialGhostBuffer>& textView) {
            if (auto view = weakView.lock()) view->tutorialTextViewRemoved(textView);
        },
    };
}

QWidget* OnboardingViewWidget::demoContent() {
    const OnboardingDemoStepContent demo = view_->demoStep();
    auto* content = new QWidget;
    auto* layout = column(content, 14);

    auto* card = new RoundedPanel(8, ViewColor::of(ViewColor::Role::controlBackground, 0.88), demo.cardBorder);
    card->setObjectName("practiceCard");
    demoCard_ = card;
    auto* cardLayout = column(card, 10);
    cardLayout->setAlignment(Qt::Alignment());
    cardLayout->setContentsMargins(16, 16, 16, 16);
    for (const ChatBubble& bubble : demo.conversation) cardLayout->addWidget(makeChatBubble(bubble));

    auto* composer = new QWidget;
    auto* composerLayout = column(composer, 7);
    composerLayout->setAlignment(Qt::Alignment());
    auto* headerHost = new QWidget;
    demoHeader_.host = column(headerHost, 0);
    composerLayout->addWidget(headerHost);

    auto* box = new RoundedPanel(8, ViewColor::of(ViewColor::Role::textBackground, 0.82), ViewColor::primary(0.12));
    box->setFixedHeight(86);
    auto* boxLayout = column(box, 0);
    boxLayout->setAlignment(Qt::Alignment());
    boxLayout->setContentsMargins(1, 1, 1, 1);
    const OnboardingTutorialTextViewRepresentable field = practiceFieldDescription();
    practiceCoordinator_ = field.makeCoordinator();
    practiceField_ = field.makeNSView(practiceCoordinator_, box);
    practiceField_->setMinimumHeight(84);
    practiceField_->installEventFilter(this);
    boxLayout->addWidget(practiceField_);
    composerLayout->addWidget(box);
    cardLayout->addWidget(composer);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    fillBackground(divider, ViewColor::of(ViewColor::Role::separator, 0.55));
    divider->setFrameShape(QFrame::NoFrame);
    cardLayout->addWidget(divider);

    auto* checklistHost = new QWidget;
    demoChecklist_.host = column(checklistHost, 0);
    cardLayout->addWidget(checklistHost);
    layout->addWidget(card);

    auto* statusHost = new QWidget;
    demoStatusLine_.host = column(statusHost, 0);
    layout->addWidget(statusHost);
    rebuildDemoState();
    return leading(content, 500);
}

void OnboardingViewWidget::rebuildDemoState() {
    if (!demoCard_) return;
    const OnboardingDemoStepContent demo = view_->demoStep();
    static_cast<RoundedPanel*>(demoCard_)->setColors(ViewColor::of(ViewColor::Role::controlBackground, 0.88), demo.cardBorder);

    auto* header = new QWidget;
    auto* headerLayout = row(header, 0);
    headerLayout->addWidget(label("Your reply", styleFont(TextStyle::caption), ViewColor::secondary()));
    headerLayout->addStretch(1);
    auto* status = new QWidget;
    auto* statusLayout = row(status, 6);
    if (demo.indicator == OnboardingDemoStepContent::Indicator::activity) {
        auto* spinner = new QProgressBar;
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(16, 6);
        statusLayout->addWidget(spinner);
    } else {
        statusLayout->addWidget(new SymbolBadge("", 1, ViewColor::clear(), 5, demo.indicatorColor));
    }
    QLabel* statusText = label(demo.statusText, styleFont(TextStyle::caption2), ViewColor::secondary());
    statusText->setObjectName("demoStatusText");
    statusLayout->addWidget(statusText);
    headerLayout->addWidget(status);
    demoHeader_.replace(header);

    auto* checklist = new QWidget;
    auto* checklistLayout = column(checklist, 8);
    for (const DemoChecklistRow& checklistRow : demo.checklist) checklistLayout->addWidget(makeDemoChecklistRow(checklistRow));
    demoChecklist_.replace(checklist);

    demoStatusLine_.replace(demo.statusLine ? makeInlineStatus(*demo.statusLine) : nullptr);

    if (practiceField_) practiceFieldDescription().updateNSView(*practiceField_, *practiceCoordinator_);
}

QWidget* OnboardingViewWidget::readyContent() {
    auto* content = new QWidget;
    auto* layout = column(content, 14);
    for (const ReadyRow& readyRow : OnboardingView::readyRows()) layout->addWidget(makeReadyRow(readyRow));
    return content;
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
