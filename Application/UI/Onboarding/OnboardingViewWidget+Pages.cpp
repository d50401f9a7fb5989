// The onboarding window's pages: welcome, access, the model, the practice field and ready. (The
// window around them, its rail and footer are OnboardingViewWidget.cpp.)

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
    const AccessLook look{.isGranted = card.isGranted, .buttonLabel = card.buttonLabel, .showsInstructions = view_->showsPermissionInstructions()};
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
    if (!model.modelLine.empty()) {
        QLabel* name = label(model.modelLine, styleFont(TextStyle::caption), ViewColor::secondary());
        name->setObjectName("downloadModelName");
        titlesLayout->addWidget(name);
    }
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
            if (auto view = weakView.lock()) view->handleTutorialTextChanged(text); },
        .onFocused = call(&OnboardingView::handleTutorialFocus),
        .onTextViewReady = [weakView](const std::shared_ptr<OnboardingTutorialGhostBuffer>& textView) {
            if (auto view = weakView.lock()) view->tutorialTextViewReady(textView); },
        .onTextViewRemoved = [weakView](const std::shared_ptr<OnboardingTutorialGhostBuffer>& textView) {
            if (auto view = weakView.lock()) view->tutorialTextViewRemoved(textView); },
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

}  // namespace corvaline
