#pragma once

// The issue report: turns a prepared draft into the report text, loads the user's
// screenshots and hands text and images to the compose-e-mail service. Nothing is sent
// here; the user's own mail application sends the message. Main thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Application/Services/Support/SupportReportDraft.h"
#include "Platform/Desktop/ReportImage.h"

namespace corvaline {

namespace SupportConfiguration {
// The one recipient of every report (a build setting).
std::string_view email();
inline constexpr int maxAttachments = 3;
// Longest side, in points, a loaded screenshot keeps.
inline constexpr int maxImageDimension = 1920;
}  // namespace SupportConfiguration

enum class SupportReportSendResult { success,
                                     noMailClient };
std::string_view name(SupportReportSendResult result);

// A message for the compose window, filled in but not sent.
struct ComposeEmailMessage {
    std::vector<std::string> recipients;
    std::string subject;
    std::string body;
    std::vector<std::filesystem::path> attachments;

    bool operator==(const ComposeEmailMessage&) const = default;
};

// The system's compose-e-mail service: opens the user's mail application with a message.
class ComposeEmailService {
public:
    virtual ~ComposeEmailService() = default;
    virtual void compose(const ComposeEmailMessage& message) = 0;
};

// The screenshots the person chose, as far as they could be loaded, and those of a format
// this machine cannot decode (the file dialog offers HEIC and HEIF), which the person is told
// about at once; other files that cannot be used are dropped without a word.
struct SupportAttachmentLoad {
    std::vector<desktop::ReportImage> images;
    std::vector<std::filesystem::path> undecodableHere;
    bool operator==(const SupportAttachmentLoad&) const = default;
};

class SupportReportService final {
public:
    SupportReportService() = delete;

    // Files larger than this, or images with more pixels than this, are dropped unread.
    static constexpr std::size_t maxScreenshotFileBytes = desktop::ReportImage::maxFileBytes;
    static constexpr std::int64_t maxScreenshotPixels = desktop::ReportImage::maxPixels;

    // The main bundle's "CFBundleShortVersionString", or "?".
    static std::string appVersion();
    // The operating-system version string of this process.
    static std::string operatingSystemVersion();

    static std::string prefilledDescription(const SupportReportDraft& draft);
    // The one-line text of a health summary; "N/A" when absent.
    static std::string healthText(const std::optional<ProductAutocompleteHealthSummary>& summary);
    static std::string reportBody(std::string_view description);

    // `panelResult` is the file panel's chosen files, nullopt when the panel failed.
    // Loads at most the free slots' worth, in order; files that are not regular, too
    // large or damaged are dropped silently, those of a format that cannot be decoded here
    // are named in the result. Images wider or taller than maxImageDimension are scaled down
    // proportionally.
    static SupportAttachmentLoad loadAttachments(const std::optional<std::vector<std::filesystem::path>>& panelResult,
                                                 int currentAttachmentCount);

    // Writes the images as "corvaline_report_<i>.png" into a fresh private directory
    // (0700) under `base`, each file created exclusively with 0600; images that cannot be
    // encoded or written are left out, the others keep their position numbers. Removes
    // older report directories under `base` first. Nullopt `base` is the default base.
    static std::vector<std::filesystem::path> attachmentFileURLs(
        const std::vector<desktop::ReportImage>& images, const std::optional<std::filesystem::path>& base = std::nullopt);

    // $XDG_RUNTIME_DIR when it names a directory, else the temporary directory.
    static std::filesystem::path defaultReportDirectoryBase();
    // Removes report directories left by earlier reports (called at start, too).
    static void removeStaleReportDirectories(const std::optional<std::filesystem::path>& base = std::nullopt);

    // `composeService` is null when the system has none.
    static SupportReportSendResult sendReport(std::string_view description,
                                              const std::vector<desktop::ReportImage>& attachments,
                                              ComposeEmailService* composeService,
                                              const std::optional<std::filesystem::path>& base = std::nullopt);
};

}  // namespace corvaline
