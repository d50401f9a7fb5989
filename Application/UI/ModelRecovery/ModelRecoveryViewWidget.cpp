#include "Application/UI/ModelRecovery/ModelRecoveryViewWidget.h"

#include <QtCore/QMetaObject>
#include <QtGui/QFontMetricsF>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "Application/UI/ActiveDownloadProgressBarWidget.h"
#include "Application/UI/SymbolImage.h"
#include "Application/UI/ViewWidgets.h"

namespace corvaline {

using namespace views;

namespace {

using View = ModelRecoveryView;

QFont titleFont() {
    QFont font = systemFont(17);
    font.setWeight(QFont::Bold);
    return font;
}

// The text cut to `lines` lines of `width`, the last one ending in an ellipsis when cut.
QString limitedToLines(const QString& text, const QFont& font, double width, int lines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString kept;
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (++count == lines) {
            const QString rest = text.mid(line.textStart());
            const QFontMetricsF metrics(font);
            kept += metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        kept += text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return count < lines ? text : kept;
}

void replace(QVBoxLayout* host, QWidget*& current, QWidget* next, Qt::Alignment alignment = Qt::AlignHCenter) {
    if (current) {
        current->hide();
        current->deleteLater();
    }
    current = next;
    if (next) host->addWidget(next, 0, alignment);
}

QWidget* progressRow(const std::vector<ModelRecoveryRowPiece>& pieces) {
    auto* row = new QWidget;
    row->setObjectName("progressRow");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(View::rowSpacing));
    for (size_t index = 0; index < pieces.size(); ++index) {
        const ModelRecoveryRowPiece& piece = pieces[index];
        if (piece.dotBefore) layout->addWidget(dot(), 0, Qt::AlignVCenter);
        QFont font = styleFont(TextStyle::caption);
        if (index == 0) {
            // The pinned system font's digits all have one width, so the label keeps its
            // width as the percentage counts up.
            font.setWeight(QFont::Medium);
        }
        QLabel* text = label(piece.text, font, piece.color);
        text->setObjectName(index == 0 ? "progressLabel" : "progressDetail");
        layout->addWidget(text, 0, Qt::AlignVCenter);
    }
    return row;
}

}  // namespace

ModelRecoveryViewWidget::ModelRecoveryViewWidget(ModelRecoveryView view, QWidget* parent)
    : QWidget(parent), view_(std::move(view)), shown_(view_.content()) {
    setObjectName("modelRecoveryView");
    setMinimumSize(int(View::minimumWidth), int(View::minimumHeight));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, resolve(ViewColor::of(ViewColor::Role::windowBackground), QApplication::palette()));
    setPalette(palette);

    auto* outer = column(this, 0);
    outer->addSpacing(int(View::outerSpacerMinimum));
    outer->addStretch(1);
    auto* padded = new QWidget;
    auto* paddedLayout = new QHBoxLayout(padded);
    paddedLayout->setContentsMargins(int(View::horizontalPadding), 0, int(View::horizontalPadding), 0);
    auto* content = new QWidget;
    content->setMaximumWidth(int(View::contentMaximumWidth));
    paddedLayout->addWidget(content);
    outer->addWidget(padded);
    outer->addStretch(1);
    outer->addSpacing(int(View::outerSpacerMinimum));

    auto* blocks = column(content, int(View::blockSpacing));

    auto* symbolFrame = new QWidget;
    symbolFrame->setFixedSize(int(View::symbolFrame), int(View::symbolFrame));
    symbolHost_ = column(symbolFrame, 0);
    blocks->addWidget(symbolFrame, 0, Qt::AlignHCenter);

    auto* titleBlock = new QWidget;
    auto* titleLayout = column(titleBlock, int(View::titleSpacing));
    title_ = label("", titleFont(), ViewColor::primary(), true);
    title_->setObjectName("modelRecoveryTitle");
    detail_ = label("", styleFont(TextStyle::subheadline), ViewColor::secondary(), true);
    detail_->setObjectName("modelRecoveryDetail");
    sizeLine_ = label("", styleFont(TextStyle::caption), ViewColor::secondary());
    sizeLine_->setObjectName("modelRecoverySize");
    modelLine_ = label("", styleFont(TextStyle::caption), ViewColor::secondary());
    modelLine_->setObjectName("modelRecoveryModel");
    for (QLabel* line : {title_, detail_, sizeLine_, modelLine_}) {
        line->setAlignment(Qt::AlignHCenter);
        titleLayout->addWidget(line);
    }
    blocks->addWidget(titleBlock);

    progressBlock_ = new QWidget;
    auto* progressLayout = column(progressBlock_, int(View::progressSpacing));
    bar_ = new ActiveDownloadProgressBarWidget(shown_.progressBar.value_or(ActiveDownloadProgressBar{}));
    bar_->setObjectName("progressBar");
    bar_->setFixedWidth(int(View::progressBarWidth));
    progressLayout->addWidget(bar_, 0, Qt::AlignHCenter);
    auto* rowFrame = new QWidget;
    rowHost_ = column(rowFrame, 0);
    progressLayout->addWidget(rowFrame, 0, Qt::AlignHCenter);
    blocks->addWidget(progressBlock_);

    auto* actionFrame = new QWidget;
    actionHost_ = column(actionFrame, 0);
    blocks->addWidget(actionFrame);

    refresh();
    const auto& coordinator = *view_.coordinator;
    subscription_ = coordinator.objectWillChange().subscribe([this] { scheduleRefresh(); });
}

ModelRecoveryViewWidget::~ModelRecoveryViewWidget() = default;

QSize ModelRecoveryViewWidget::sizeHint() const { return QSize(int(View::minimumWidth), int(View::minimumHeight)); }

void ModelRecoveryViewWidget::scheduleRefresh() {
    // Observers announce before the value is stored: read it one turn later.
    if (refreshScheduled_) return;
    refreshScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void ModelRecoveryViewWidget::refresh() {
    refreshScheduled_ = false;
    shown_ = view_.content();

    auto* symbol = new SymbolBadge(shown_.symbol, View::symbolPoints, shown_.symbolColor, View::symbolFrame, ViewColor::clear());
    symbol->setObjectName("modelRecoverySymbol");
    replace(symbolHost_, symbol_, symbol);

    title_->setText(qtext(shown_.title));
    detail_->setText(qtext(shown_.detail));
    sizeLine_->setText(qtext(shown_.sizeLine));
    modelLine_->setText(qtext(shown_.modelLine));
    modelLine_->setVisible(!shown_.modelLine.empty());

    progressBlock_->setVisible(shown_.progressBar.has_value());
    if (shown_.progressBar) bar_->setBar(*shown_.progressBar);
    replace(rowHost_, row_, shown_.progressBar ? progressRow(shown_.progressRow) : nullptr);

    auto* action = new QWidget;
    auto* actionLayout = column(action, int(View::failureSpacing));
    if (shown_.note) {
        QLabel* note = label(*shown_.note, styleFont(TextStyle::caption), ViewColor::secondary(), true);
        note->setObjectName("modelRecoveryNote");
        note->setAlignment(Qt::AlignHCenter);
        actionLayout->addWidget(note);
    }
    if (shown_.failureText) {
        const QFont font = styleFont(TextStyle::caption);
        QLabel* failure = label("", font, ViewColor::red(), true);
        failure->setObjectName("modelRecoveryFailure");
        failure->setAlignment(Qt::AlignHCenter);
        // As wide as the lines were measured: a wrapped label placed by its alignment would
        // otherwise get its narrower size hint, wrap into more lines and show only the first.
        failure->setFixedWidth(int(View::failureMaximumWidth));
        failure->setText(limitedToLines(qtext(*shown_.failureText), font, View::failureMaximumWidth, View::failureLineLimit));
        actionLayout->addWidget(failure, 0, Qt::AlignHCenter);
    }
    actionButton_ = nullptr;
    if (shown_.button) {
        const ModelRecoveryButton button = *shown_.button;
        actionButton_ = new QPushButton(qtext(SymbolImage::glyph(button.symbol)) + " " + qtext(button.title));
        actionButton_->setObjectName("modelRecoveryButton");
        actionButton_->setAutoDefault(false);
        makeProminent(actionButton_);
        if (button.isLarge) actionButton_->setMinimumHeight(32);
        const ModelRecoveryView view = view_;
        connect(actionButton_, &QPushButton::clicked, this, [view, button] { view.press(button); });
        actionLayout->addWidget(actionButton_, 0, Qt::AlignHCenter);
    }
    // As wide as the content, so that the note wraps only when it must.
    replace(actionHost_, action_, action, {});
}

}  // namespace corvaline
