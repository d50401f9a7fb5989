#pragma once

// The issue-report form as a widget: the description editor, the screenshot thumbnails with
// Add Screenshot, Send and Copy, and the result row. Rebuilt one turn after the form changes;
// the editor stays, keeping its focus and caret, and takes a new text only when the form's
// differs from what it shows (a draft handed over). The result of a Send lies below the button,
// often below the fold of the page: the page scrolls it into view, after a Send only.
//
// Main thread.

#include <memory>

// Before the toolkit's headers, whose keyword macros it would meet.
#include "Platform/Core/Observable.h"

#include <QtWidgets/QWidget>

class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace corvaline {

class ImageFilePicking;
class ReportIssuePane;

// The toolkit's file-open dialog for PNG, JPEG, HEIC and TIFF images, several at once, modal
// over `parent`'s window.
std::shared_ptr<ImageFilePicking> makeImageFileDialog(QWidget* parent);

class ReportIssuePaneWidget final : public QWidget {
public:
    explicit ReportIssuePaneWidget(std::shared_ptr<ReportIssuePane> form, QWidget* parent = nullptr);
    ~ReportIssuePaneWidget() override;

    const std::shared_ptr<ReportIssuePane>& form() const { return form_; }
    QPlainTextEdit* descriptionEditor() const { return editor_; }
    QPushButton* addScreenshotButton() const { return addButton_; }
    QPushButton* sendButton() const { return sendButton_; }
    QPushButton* copyButton() const { return copyButton_; }
    // The result section; null before the first Send.
    QWidget* resultSection() const { return resultSection_; }

    void refresh();

private:
    void scheduleRefresh();
    void revealResult();

    std::shared_ptr<ReportIssuePane> form_;
    SubscriptionToken subscription_;
    bool refreshScheduled_ = false;
    QPlainTextEdit* editor_ = nullptr;
    QVBoxLayout* thumbnails_ = nullptr;
    QPushButton* addButton_ = nullptr;
    // Names the screenshots of the last pick that could not be attached.
    QVBoxLayout* noticeHost_ = nullptr;
    QWidget* notice_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QVBoxLayout* resultHost_ = nullptr;
    QWidget* resultSection_ = nullptr;
    // Set by Send: the next refresh scrolls its result into view.
    bool revealResultPending_ = false;
};

}  // namespace corvaline
