#include "Application/UI/Settings/ReportIssuePaneWidget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include "Application/UI/Settings/ReportIssuePane.h"
#include "Application/UI/Settings/SettingsColors.h"
#include "Application/UI/Settings/SettingsComponentWidgets.h"
#include "Application/UI/Settings/SettingsPageWidgets.h"
#include "Platform/Desktop/ReportImageToolkit.h"

namespace corvaline {

namespace {

using namespace views;

class ImageFileDialog final : public ImageFilePicking {
public:
    explicit ImageFileDialog(QWidget* parent) : parent_(parent) {}

    void chooseImages(Completion completion) override {
        const QStringList chosen = QFileDialog::getOpenFileNames(
            parent_ ? parent_->window() : nullptr, "Add Screenshot", QString(),
            "Images (*.png *.jpg *.jpeg *.heic *.heif *.tif *.tiff)");
        if (chosen.isEmpty()) {
            completion(std::nullopt);
            return;
        }
        std::vector<std::filesystem::path> paths;
        for (const QString& path : chosen) paths.emplace_back(path.toStdString());
        completion(std::move(paths));
    }

private:
    QPointer<QWidget> parent_;
};

// The screenshot cropped to its frame with rounded corners.
class Thumbnail final : public QWidget {
public:
    explicit Thumbnail(const desktop::ReportImage& image) : image_(desktop::toolkitImage(image)) {
        setFixedSize(static_cast<int>(ReportIssuePane::thumbnailWidth), static_cast<int>(ReportIssuePane::thumbnailHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 6, 6);
        painter.setClipPath(clip);
        // Fill the frame, cropping what does not fit.
        const QSizeF scaled = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
        painter.drawImage(target, image_);
    }

private:
    QImage image_;
};

QWidget* padded(QLayout* content) {
    auto* widget = new QWidget;
    content->setContentsMargins(14, 14, 14, 14);
    widget->setLayout(content);
    return widget;
}

}  // namespace

std::shared_ptr<ImageFilePicking> makeImageFileDialog(QWidget* parent) { return std::make_shared<ImageFileDialog>(parent); }

ReportIssuePaneWidget::ReportIssuePaneWidget(std::shared_ptr<ReportIssuePane> form, QWidget* parent)
    : QWidget(parent), form_(std::move(form)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);

    // What went wrong: the label over the editor on its rounded field.
    auto* describe = new QVBoxLayout;
    describe->setSpacing(8);
    describe->addWidget(label(ReportIssuePane::descriptionLabel, styleFont(TextStyle::callout), ViewColor::secondary()));
    auto* field = new RoundedPanel(8, SettingsColors::elevatedCardBackground, SettingsColors::subtleStroke);
    auto* fieldLayout = new QVBoxLayout(field);
    fieldLayout->setContentsMargins(8, 8, 8, 8);
    editor_ = new QPlainTextEdit;
    editor_->setObjectName("issueDescriptionEditor");
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setFont(styleFont(TextStyle::body));
    editor_->setMinimumHeight(130);
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setStyleSheet("QPlainTextEdit { background: transparent; }");
    editor_->setPlainText(qtext(form_->issueDescription()));
    fieldLayout->addWidget(editor_);
    describe->addWidget(field);
    connect(editor_, &QPlainTextEdit::textChanged, this,
            [this] { form_->setIssueDescription(editor_->toPlainText().toStdString()); });
    layout->addWidget(makeSettingsSection({.title = std::string(ReportIssuePane::descriptionSectionTitle),
                                           .footer = std::string(ReportIssuePane::descriptionSectionFooter)},
                                          {padded(describe)}));

    // Screenshots: the thumbnails (rebuilt), then Add Screenshot.
    auto* screenshots = new QVBoxLayout;
    screenshots->setSpacing(12);
    auto* thumbnailHost = new QWidget;
    thumbnails_ = new QVBoxLayout(thumbnailHost);
    thumbnails_->setContentsMargins(0, 0, 0, 0);
    screenshots->addWidget(thumbnailHost);
    addButton_ = symbolButton(ReportIssuePane::addScreenshotSymbol, ReportIssuePane::addScreenshotTitle);
    addButton_->setObjectName("addScreenshotButton");
    connect(addButton_, &QPushButton::clicked, this, [this] { form_->addScreenshots(); });
    screenshots->addWidget(addButton_, 0, Qt::AlignLeft);
    noticeHost_ = new QVBoxLayout;
    noticeHost_->setContentsMargins(0, 0, 0, 0);
    screenshots->addLayout(noticeHost_);
    layout->addWidget(makeSettingsSection({.title = std::string(ReportIssuePane::screenshotsSectionTitle),
                                           .footer = ReportIssuePane::screenshotsSectionFooter()},
                                          {padded(screenshots)}));

    // Send and Copy.
    auto* send = new QHBoxLayout;
    send->setSpacing(12);
    sendButton_ = symbolButton(ReportIssuePane::sendSymbol, ReportIssuePane::sendTitle);
    sendButton_->setObjectName("sendReportButton");
    sendButton_->setDefault(true);
    sendButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(sendButton_, &QPushButton::clicked, this, [this] {
        revealResultPending_ = true;
        form_->send();
    });
    copyButton_ = symbolButton(ReportIssuePane::copySymbol, ReportIssuePane::copyTitle);
    copyButton_->setObjectName("copyReportButton");
    connect(copyButton_, &QPushButton::clicked, this, [this] { form_->copy(); });
    send->addWidget(sendButton_, 1);
    send->addWidget(copyButton_);
    layout->addWidget(
        makeSettingsSection({.title = std::string(ReportIssuePane::sendSectionTitle), .footer = std::nullopt}, {padded(send)}));

    resultHost_ = new QVBoxLayout;
    resultHost_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(resultHost_);

    subscription_ = form_->objectWillChange().subscribe([this] { scheduleRefresh(); });
    refresh();
}

ReportIssuePaneWidget::~ReportIssuePaneWidget() { subscription_.cancel(); }

void ReportIssuePaneWidget::scheduleRefresh() {
    // The form announces before it changes: read it one turn later.
    if (refreshScheduled_) return;
    refreshScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void ReportIssuePaneWidget::refresh() {
    refreshScheduled_ = false;
    const QString description = qtext(form_->issueDescription());
    if (editor_->toPlainText() != description) {
        QSignalBlocker blocker(editor_);
        editor_->setPlainText(description);
    }

    while (QLayoutItem* item = thumbnails_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    if (!form_->attachments().empty()) {
        auto* strip = new QScrollArea;
        strip->setObjectName("screenshotStrip");
        strip->setFrameShape(QFrame::NoFrame);
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->viewport()->setAutoFillBackground(false);
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        for (std::size_t i = 0; i < form_->attachments().size(); ++i) {
            // The remove button sits on the top trailing corner, 4 points right and up of it.
            auto* cell = new QWidget;
            cell->setObjectName("screenshotThumbnail");
            cell->setFixedSize(static_cast<int>(ReportIssuePane::thumbnailWidth) + 4,
                               static_cast<int>(ReportIssuePane::thumbnailHeight) + 4);
            auto* thumbnail = new Thumbnail(form_->attachments()[i]);
            thumbnail->setParent(cell);
            thumbnail->move(0, 4);
            auto* remove = new PlainButton(cell);
            remove->setObjectName("removeScreenshotButton");
            remove->setAccessibleName("Remove screenshot");
            remove->setFixedSize(16, 16);
            auto* removeLayout = new QHBoxLayout(remove);
            removeLayout->setContentsMargins(0, 0, 0, 0);
            removeLayout->addWidget(
                new SymbolBadge(ReportIssuePane::removeScreenshotSymbol, 11, ViewColor::white(), 16, ViewColor::red()));
            remove->move(cell->width() - 16, 0);
            connect(remove, &QAbstractButton::clicked, this, [this, i] { form_->removeScreenshot(i); });
            rowLayout->addWidget(cell);
        }
        rowLayout->addStretch(1);
        strip->setWidget(row);
        // The scroll view fills what it holds; the thumbnails sit on the card.
        row->setAutoFillBackground(false);
        strip->setWidgetResizable(true);
        strip->setFixedHeight(row->sizeHint().height());
        thumbnails_->addWidget(strip);
    }
    if (notice_) {
        noticeHost_->removeWidget(notice_);
        notice_->hide();
        notice_->deleteLater();
        notice_ = nullptr;
    }
    if (std::optional<ReportIssueResultRow> notice = form_->undecodableScreenshotsRow()) {
        notice_ = new QWidget;
        notice_->setObjectName("undecodableScreenshotNotice");
        auto* row = new QHBoxLayout(notice_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new SymbolBadge(notice->symbol, 12, notice->tint, 16, ViewColor::clear()), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* title = label(notice->title, styleFont(TextStyle::callout, true), ViewColor::primary(), true);
        title->setObjectName("undecodableScreenshotTitle");
        texts->addWidget(title);
        if (notice->subtitle) texts->addWidget(label(*notice->subtitle, styleFont(TextStyle::caption), ViewColor::secondary(), true));
        row->addLayout(texts, 1);
        noticeHost_->addWidget(notice_);
    }
    addButton_->setEnabled(form_->canAddScreenshot() && !form_->showingFilePicker());
    sendButton_->setEnabled(form_->canSend());
    copyButton_->setEnabled(form_->canSend());

    if (resultSection_) {
        resultHost_->removeWidget(resultSection_);
        resultSection_->deleteLater();
        resultSection_ = nullptr;
    }
    if (std::optional<ReportIssueResultRow> result = form_->resultRow()) {
        resultSection_ = makeSettingsSection(
            {.title = std::string(ReportIssuePane::resultSectionTitle), .footer = std::nullopt},
            {makeSettingsInfoRow(
                {.systemImage = result->symbol, .tint = result->tint, .title = result->title, .subtitle = result->subtitle})});
        resultSection_->setObjectName("reportResultSection");
        resultHost_->addWidget(resultSection_);
    }
    if (revealResultPending_) {
        revealResultPending_ = false;
        revealResult();
    }
}

void ReportIssuePaneWidget::revealResult() {
    QScrollArea* page = nullptr;
    for (QWidget* ancestor = parentWidget(); ancestor && !page; ancestor = ancestor->parentWidget()) {
        page = qobject_cast<QScrollArea*>(ancestor);
    }
    if (!page || !resultSection_ || !isVisible()) return;
    // The toolkit would show the new section and lay the page out a turn later, and scrolling
    // needs its place: show it, run the layouts from this form up to the page's content, and let
    // the page size that content before it scrolls.
    resultSection_->show();
    for (QWidget* level = this; level && level != page->viewport(); level = level->parentWidget()) {
        if (level->layout()) level->layout()->activate();
    }
    QEvent layoutRequest(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(page, &layoutRequest);
    page->ensureWidgetVisible(resultSection_, 0, 16);
}

}  // namespace corvaline
