#include "Application/UI/Settings/ReportIssuePane.h"

#include "Application/Services/Support/XdgEmailComposeService.h"
#include "Application/UI/State/AppState.h"
#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Pasteboard.h"

namespace corvaline {

ReportIssueResultRow ReportIssueResultRow::make(SupportReportSendResult result) {
    switch (result) {
        case SupportReportSendResult::success:
            return {.symbol = "checkmark.circle.fill",
                    .tint = ViewColor::green(),
                    .title = "Your email client has been opened with the report.",
                    .subtitle = std::nullopt};
        case SupportReportSendResult::noMailClient:
            break;
    }
    return {.symbol = "exclamationmark.triangle.fill",
            .tint = ViewColor::orange(),
            .title = "No email client found.",
            .subtitle = "Please send your report manually to " + std::string(SupportConfiguration::email()) + "."};
}

ReportIssueResultRow ReportIssueResultRow::undecodableHere(const std::vector<std::filesystem::path>& files) {
    std::string names;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i > 0) names += i + 1 == files.size() ? " and " : ", ";
        names += "\u201C" + files[i].filename().string() + "\u201D";
    }
    return {.symbol = "exclamationmark.triangle.fill",
            .tint = ViewColor::orange(),
            .title = names + " cannot be attached.",
            .subtitle =
                "HEIC and HEIF images cannot be read on this computer. Save the screenshot as PNG or JPEG "
                "and add it again."};
}

std::shared_ptr<ReportIssuePane> ReportIssuePane::make(std::shared_ptr<AppState> appState, Dependencies dependencies) {
    auto pane = std::make_shared<ReportIssuePane>(Private{}, std::move(appState), std::move(dependencies));
    std::weak_ptr<ReportIssuePane> weakPane = pane;
    pane->draftSubscription_ = pane->appState_->pendingReportData().subscribe(
        [weakPane](const std::optional<SupportReportDraft>& draft) {
            if (auto pane = weakPane.lock()) pane->takeDraft(draft);
        });
    return pane;
}

std::shared_ptr<ReportIssuePane> ReportIssuePane::make(std::shared_ptr<AppState> appState) {
    return make(std::move(appState), Dependencies{});
}

ReportIssuePane::ReportIssuePane(Private, std::shared_ptr<AppState> appState, Dependencies dependencies)
    : appState_(std::move(appState)), dependencies_(std::move(dependencies)) {
    if (!dependencies_.composeService) dependencies_.composeService = [] { return XdgEmailComposeService::makeIfAvailable(); };
}

std::string ReportIssuePane::screenshotsSectionFooter() {
    return "Up to " + std::to_string(SupportConfiguration::maxAttachments) +
           " images. Screenshots help us understand the issue faster.";
}

void ReportIssuePane::takeDraft(const std::optional<SupportReportDraft>& draft) {
    if (!draft) return;
    setIssueDescription(SupportReportService::prefilledDescription(*draft));
    // The draft is announced before AppState stores it: clear it one turn later, unless a newer
    // one arrived meanwhile (that one clears itself).
    std::weak_ptr<ReportIssuePane> weakPane = weak_from_this();
    mainExecutor().post([weakPane, taken = *draft] {
        auto pane = weakPane.lock();
        if (!pane) return;
        const std::optional<SupportReportDraft>& pending = pane->appState_->pendingReportData().value();
        if (pending && *pending == taken) pane->appState_->setPendingReportData(std::nullopt);
    });
}

void ReportIssuePane::setIssueDescription(std::string description) {
    if (description == issueDescription_) return;
    objectWillChange_.send();
    issueDescription_ = std::move(description);
}

std::optional<ReportIssueResultRow> ReportIssuePane::undecodableScreenshotsRow() const {
    if (undecodableScreenshots_.empty()) return std::nullopt;
    return ReportIssueResultRow::undecodableHere(undecodableScreenshots_);
}

std::optional<ReportIssueResultRow> ReportIssuePane::resultRow() const {
    if (!sendResult_) return std::nullopt;
    return ReportIssueResultRow::make(*sendResult_);
}

bool ReportIssuePane::canSend() const { return !text::trimmingWhiteSpaceAndNewlines(issueDescription_).empty(); }

void ReportIssuePane::addScreenshots() {
    if (!dependencies_.imagePicker || showingFilePicker_ || !canAddScreenshot()) return;
    objectWillChange_.send();
    showingFilePicker_ = true;
    std::weak_ptr<ReportIssuePane> weakPane = weak_from_this();
    dependencies_.imagePicker->chooseImages([weakPane](std::optional<std::vector<std::filesystem::path>> chosen) {
        auto pane = weakPane.lock();
        if (!pane) return;
        SupportAttachmentLoad loaded =
            SupportReportService::loadAttachments(chosen, static_cast<int>(pane->attachments_.size()));
        pane->objectWillChange_.send();
        pane->showingFilePicker_ = false;
        for (desktop::ReportImage& image : loaded.images) pane->attachments_.push_back(std::move(image));
        pane->undecodableScreenshots_ = std::move(loaded.undecodableHere);
    });
}

void ReportIssuePane::removeScreenshot(std::size_t index) {
    if (index >= attachments_.size()) return;
    objectWillChange_.send();
    attachments_.erase(attachments_.begin() + static_cast<std::ptrdiff_t>(index));
}

void ReportIssuePane::send() {
    if (!canSend()) return;
    std::unique_ptr<ComposeEmailService> composeService = dependencies_.composeService();
    SupportReportSendResult result = SupportReportService::sendReport(issueDescription_, attachments_,
                                                                      composeService.get(),
                                                                      dependencies_.reportDirectoryBase);
    objectWillChange_.send();
    sendResult_ = result;
}

void ReportIssuePane::copy() {
    if (!canSend()) return;
    std::shared_ptr<desktop::Pasteboard> pasteboard = desktop::Pasteboard::general();
    pasteboard->clearContents();
    pasteboard->setString(SupportReportService::reportBody(issueDescription_));
}

}  // namespace corvaline
