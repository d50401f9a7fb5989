#pragma once

// The issue-report form, without the toolkit: the user's description (prefilled from a draft
// the Apps page handed over), up to three screenshots, Send (through the compose-e-mail
// service) and Copy (plain text to the pasteboard), and the row that tells how sending went.
// A chosen screenshot of a format this machine cannot decode is named at once, under the
// screenshots, instead of going missing. Its state lives as long as the form is shown; the next
// visit starts empty.
//
//     auto form = ReportIssuePane::make(appState);        // takes a pending draft at once
//     form->setIssueDescription("Suggestions stopped in Notes");
//     form->addScreenshots();                             // the image file dialog
//     form->send();                                       // sendResult(): success or noMailClient
//
// Main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Before the toolkit's headers, whose keyword macros it would meet.
#include "Platform/Core/Observable.h"

#include "Application/Services/Support/SupportReportService.h"
#include "Application/UI/ViewColor.h"

namespace corvaline {

class AppState;

// The file-open dialog for screenshots: PNG, JPEG, HEIC and TIFF images, several at once.
class ImageFilePicking {
public:
    // The chosen files, or nullopt when the dialog was cancelled or failed.
    using Completion = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;

    virtual ~ImageFilePicking() = default;
    // Calls `completion` once, on the main thread.
    virtual void chooseImages(Completion completion) = 0;
};

// The section that says how the last Send went.
struct ReportIssueResultRow {
    std::string symbol{};
    ViewColor tint{};
    std::string title{};
    std::optional<std::string> subtitle{};

    static ReportIssueResultRow make(SupportReportSendResult result);
    // Tells the person at once that the chosen files (of a format this machine cannot decode)
    // were not attached.
    static ReportIssueResultRow undecodableHere(const std::vector<std::filesystem::path>& files);
    bool operator==(const ReportIssueResultRow&) const = default;
};

class ReportIssuePane final : public std::enable_shared_from_this<ReportIssuePane> {
public:
    static constexpr std::string_view descriptionSectionTitle = "What Went Wrong?";
    static constexpr std::string_view descriptionSectionFooter =
        "Include what you were doing, what you expected, and what happened instead.";
    static constexpr std::string_view descriptionLabel = "Describe the issue";
    static constexpr std::string_view screenshotsSectionTitle = "Screenshots";
    static constexpr std::string_view addScreenshotTitle = "Add Screenshot";
    static constexpr std::string_view addScreenshotSymbol = "paperclip";
    static constexpr std::string_view removeScreenshotSymbol = "xmark.circle.fill";
    static constexpr std::string_view sendSectionTitle = "Send Report";
    static constexpr std::string_view sendTitle = "Send Report";
    static constexpr std::string_view sendSymbol = "envelope.fill";
    static constexpr std::string_view copyTitle = "Copy";
    static constexpr std::string_view copySymbol = "doc.on.doc";
    static constexpr std::string_view resultSectionTitle = "Result";
    static constexpr double thumbnailWidth = 84;
    static constexpr double thumbnailHeight = 62;

    struct Dependencies {
        // Asked at every Send; null when the system has no compose-e-mail service. Absent:
        // the desktop's ("xdg-email" with a mail handler).
        std::function<std::unique_ptr<ComposeEmailService>()> composeService{};
        // Absent: "Add Screenshot" opens nothing.
        std::shared_ptr<ImageFilePicking> imagePicker{};
        // Where the screenshot files of a report are written; absent: the default place.
        std::optional<std::filesystem::path> reportDirectoryBase{};
    };

    // Subscribes to AppState's pending draft, so a draft present now is taken at once.
    static std::shared_ptr<ReportIssuePane> make(std::shared_ptr<AppState> appState, Dependencies dependencies);
    static std::shared_ptr<ReportIssuePane> make(std::shared_ptr<AppState> appState);

    // "Up to 3 images. Screenshots help us understand the issue faster."
    static std::string screenshotsSectionFooter();

    // Fires before any of the form's state changes.
    const ObjectWillChange& objectWillChange() const { return objectWillChange_; }

    const std::string& issueDescription() const { return issueDescription_; }
    void setIssueDescription(std::string description);
    const std::vector<desktop::ReportImage>& attachments() const { return attachments_; }
    // The files of the last pick that could not be attached because this machine cannot decode
    // their format; the Screenshots section names them until the next pick.
    const std::vector<std::filesystem::path>& undecodableScreenshots() const { return undecodableScreenshots_; }
    std::optional<ReportIssueResultRow> undecodableScreenshotsRow() const;
    bool showingFilePicker() const { return showingFilePicker_; }
    const std::optional<SupportReportSendResult>& sendResult() const { return sendResult_; }
    // The Result section's row; absent before the first Send.
    std::optional<ReportIssueResultRow> resultRow() const;

    // Send and Copy need a description that is more than white space and line breaks.
    bool canSend() const;
    bool canAddScreenshot() const { return static_cast<int>(attachments_.size()) < SupportConfiguration::maxAttachments; }

    // Opens the image file dialog; the images chosen (as many as there are free slots) are
    // appended, a cancelled dialog adds nothing.
    void addScreenshots();
    void removeScreenshot(std::size_t index);
    // Hands the report to the compose-e-mail service; the description and screenshots stay.
    void send();
    // The report body, as plain text, replaces the pasteboard's contents (no screenshots).
    void copy();

    struct Private {};
    ReportIssuePane(Private, std::shared_ptr<AppState> appState, Dependencies dependencies);

private:
    void takeDraft(const std::optional<SupportReportDraft>& draft);

    std::shared_ptr<AppState> appState_;
    Dependencies dependencies_;
    ObjectWillChange objectWillChange_;
    SubscriptionToken draftSubscription_;
    std::string issueDescription_;
    std::vector<desktop::ReportImage> attachments_;
    std::vector<std::filesystem::path> undecodableScreenshots_;
    bool showingFilePicker_ = false;
    std::optional<SupportReportSendResult> sendResult_;
};

}  // namespace corvaline
