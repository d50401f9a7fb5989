#include "Application/Services/Support/SupportReportService.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "Platform/Core/MainBundle.h"
#include "Platform/Desktop/OperatingSystem.h"

#ifndef CORVALINE_SUPPORT_EMAIL
#define CORVALINE_SUPPORT_EMAIL "support@corvaline.app"
#endif

namespace corvaline {

namespace {

constexpr std::string_view reportDirectoryPrefix = "corvaline_report.";

std::string bundleString(std::string_view key) { return MainBundle::string(key).value_or("?"); }

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

std::string formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string evidenceText(const DevelopmentDiagnosticsEvidenceIntegrity& e) {
    if (e.isComplete) return "complete";
    return "incomplete(dropped=" + std::to_string(e.recorderDroppedRecordCount) +
           ",failedWrites=" + std::to_string(e.writerFailedWriteCount) +
           ",failedWriteBytes=" + std::to_string(e.writerFailedWriteByteCount) +
           ",failedEncodings=" + std::to_string(e.writerFailedEncodingCount) +
           ",evidenceEvictions=" + std::to_string(e.writerEvidenceEvictionCount) +
           ",evidenceEvictionBytes=" + std::to_string(e.writerEvidenceEvictionByteCount) + ")";
}

std::string projectionText(const DevelopmentDiagnosticsProjectionIntegrity& p) {
    if (p.isComplete) return "complete";
    return "incomplete(failedWrites=" + std::to_string(p.writerFailedWriteCount) +
           ",failedWriteBytes=" + std::to_string(p.writerFailedWriteByteCount) +
           ",failedEncodings=" + std::to_string(p.writerFailedEncodingCount) +
           ",projectionEvictions=" + std::to_string(p.writerProjectionEvictionCount) +
           ",projectionEvictionBytes=" + std::to_string(p.writerProjectionEvictionByteCount) + ")";
}

bool writeExclusive(int directoryFd, const std::string& name, const std::vector<uint8_t>& bytes) {
    int fd = ::openat(directoryFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bool written = done == bytes.size();
    written = (::close(fd) == 0) && written;
    if (!written) ::unlinkat(directoryFd, name.c_str(), 0);
    return written;
}

}  // namespace

std::string_view SupportConfiguration::email() { return CORVALINE_SUPPORT_EMAIL; }

std::string_view name(SupportReportSendResult result) {
    switch (result) {
        case SupportReportSendResult::success: return "success";
        case SupportReportSendResult::noMailClient: return "noMailClient";
    }
    return "";
}

std::string SupportReportService::appVersion() { return bundleString("CFBundleShortVersionString"); }

std::string SupportReportService::operatingSystemVersion() { return desktop::operatingSystemVersion(); }

std::string SupportReportService::prefilledDescription(const SupportReportDraft& draft) {
    std::string reasons = "None";
    if (draft.suppressionReasons && !draft.suppressionReasons->empty()) {
        std::vector<std::string> entries;
        for (const auto& [reason, count] : *draft.suppressionReasons) entries.push_back(reason + ": " + std::to_string(count));
        reasons = joined(entries, ", ");
    }
    std::vector<std::string> lines{
        "App Compatibility Report: " + draft.appName,
        "Bundle ID: " + draft.bundleId,
        "macOS: " + draft.macOSVersion,
        "Corvaline: " + draft.corvalineVersion,
        "AX Health: " + draft.axHealthSummary.value_or("N/A"),
        "Keystrokes: " + std::to_string(draft.keystrokeCount.value_or(0)) +
            ", Inference Requests: " + std::to_string(draft.inferenceRequestCount.value_or(0)) +
            ", Suggestions Shown: " + std::to_string(draft.suggestionsShown.value_or(0)),
        "Suppression Reasons: " + reasons,
        "Autocomplete Health: " + healthText(draft.autocompleteHealthSummary),
        "",
        "[Please add any additional notes here]",
    };
    return joined(lines, "\n");
}

std::string SupportReportService::healthText(const std::optional<ProductAutocompleteHealthSummary>& summary) {
    if (!summary) return "N/A";
    const ProductAutocompleteHealthSummary& s = *summary;
    std::vector<std::string> parts{
        "scope=" + s.scope,
        "evidence=" + evidenceText(s.evidenceIntegrity),
        "projections=" + projectionText(s.projectionIntegrity),
        "events=" + std::to_string(s.totalEvents),
        "warnings=" + std::to_string(s.warningCount),
        "model=" + std::to_string(s.modelRequestsCompleted) + "/" + std::to_string(s.modelRequestsStarted),
        "display=" + std::to_string(s.displayRendered) + "/" + std::to_string(s.displayApplyRequested),
        "renderRejected=" + std::to_string(s.displayRenderRejected),
        "displayDropped=" + std::to_string(s.displayDropped),
    };
    if (s.modelCancelCommands > 0) parts.push_back("modelCancels=" + std::to_string(s.modelCancelCommands));
    if (s.topPrimaryBlocker) {
        parts.push_back("topBlocker=" + *s.topPrimaryBlocker + ":" + std::to_string(s.topPrimaryBlockerCount));
    }
    if (s.topRenderRejection) {
        parts.push_back("topRenderRejection=" + *s.topRenderRejection + ":" + std::to_string(s.topRenderRejectionCount));
    }
    if (s.topDisplayDrop) {
        parts.push_back("topDisplayDrop=" + *s.topDisplayDrop + ":" + std::to_string(s.topDisplayDropCount));
    }
    if (s.cacheReuseRate) parts.push_back("cacheReuse=" + formatted("%.0f%%", *s.cacheReuseRate * 100));
    if (s.modelLatencyP90Ms) parts.push_back("modelP90Ms=" + formatted("%.0f", *s.modelLatencyP90Ms));
    if (!s.findings.empty()) {
        std::vector<std::string> first(s.findings.begin(),
                                       s.findings.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(5, s.findings.size())));
        parts.push_back("findings=" + joined(first, " | "));
    }
    return joined(parts, ", ");
}

std::string SupportReportService::reportBody(std::string_view description) {
    return std::string(description) + "\n\n---\nCorvaline " + bundleString("CFBundleShortVersionString") + " (" +
           bundleString("CFBundleVersion") + ")\nmacOS " + operatingSystemVersion();
}

SupportAttachmentLoad SupportReportService::loadAttachments(
    const std::optional<std::vector<std::filesystem::path>>& panelResult, int currentAttachmentCount) {
    SupportAttachmentLoad loaded;
    if (!panelResult) return loaded;
    int freeSlots = SupportConfiguration::maxAttachments - currentAttachmentCount;
    if (freeSlots <= 0) return loaded;
    std::size_t used = std::min(panelResult->size(), static_cast<std::size_t>(freeSlots));
    for (std::size_t i = 0; i < used; ++i) {
        const std::filesystem::path& path = (*panelResult)[i];
        desktop::ReportImage::Loaded file = desktop::ReportImage::load(path);
        if (file.image) {
            loaded.images.push_back(file.image->scaledToFit(SupportConfiguration::maxImageDimension));
        } else if (file.failure == desktop::ReportImage::Failure::formatNotDecodableHere) {
            loaded.undecodableHere.push_back(path);
        }
    }
    return loaded;
}

std::filesystem::path SupportReportService::defaultReportDirectoryBase() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code error;
        if (std::filesystem::path path(runtime); path.is_absolute() && std::filesystem::is_directory(path, error)) return path;
    }
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : temporary;
}

void SupportReportService::removeStaleReportDirectories(const std::optional<std::filesystem::path>& base) {
    std::filesystem::path root = base.value_or(defaultReportDirectoryBase());
    std::error_code error;
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!name.starts_with(reportDirectoryPrefix)) continue;
        // Only our own real directories; a link or someone else's entry is left alone.
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
        std::error_code removeError;
        std::filesystem::remove_all(it->path(), removeError);
    }
}

std::vector<std::filesystem::path> SupportReportService::attachmentFileURLs(
    const std::vector<desktop::ReportImage>& images, const std::optional<std::filesystem::path>& base) {
    std::vector<std::filesystem::path> files;
    std::filesystem::path root = base.value_or(defaultReportDirectoryBase());
    removeStaleReportDirectories(root);
    if (images.empty()) return files;
    // mkdtemp's pattern: the prefix, then six letters it replaces. (Built by appending: g++ 12 at
    // -O2 takes `std::string(prefix) + "XXXXXX"` for a write past the string's inline buffer.)
    std::string name(reportDirectoryPrefix);
    name.append("XXXXXX");
    std::string pattern = (root / name).string();
    if (::mkdtemp(pattern.data()) == nullptr) return files;
    std::filesystem::path directory(pattern);
    int directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directoryFd < 0) return files;
    for (std::size_t i = 0; i < images.size(); ++i) {
        std::optional<std::vector<uint8_t>> png = images[i].pngData();
        if (!png) continue;
        std::string name = "corvaline_report_" + std::to_string(i) + ".png";
        if (writeExclusive(directoryFd, name, *png)) files.push_back(directory / name);
    }
    ::close(directoryFd);
    return files;
}

SupportReportSendResult SupportReportService::sendReport(std::string_view description,
                                                         const std::vector<desktop::ReportImage>& attachments,
                                                         ComposeEmailService* composeService,
                                                         const std::optional<std::filesystem::path>& base) {
    if (composeService == nullptr) return SupportReportSendResult::noMailClient;
    composeService->compose({.recipients = {std::string(SupportConfiguration::email())},
                             .subject = "Corvaline Issue Report",
                             .body = reportBody(description),
                             .attachments = attachmentFileURLs(attachments, base)});
    return SupportReportSendResult::success;
}

}  // namespace corvaline
