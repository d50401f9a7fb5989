#include "Application/Services/Support/SupportReportService.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include "Platform/Core/MainBundle.h"
#include "Platform/Desktop/ReportImageToolkit.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;

class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "support-report-tests.XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchDirectory() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class RecordingComposeService final : public ComposeEmailService {
public:
    void compose(const ComposeEmailMessage& message) override { messages.push_back(message); }
    std::vector<ComposeEmailMessage> messages;
};

SupportReportDraft bareDraft() {
    SupportReportDraft draft;
    draft.appName = "Notes";
    draft.bundleId = "com.apple.Notes";
    draft.macOSVersion = "14.4";
    draft.corvalineVersion = "1.2.0";
    return draft;
}

fs::path writePNG(const fs::path& directory, const std::string& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    fs::path path = directory / name;
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    return path;
}

desktop::ReportImage redImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    return desktop::reportImage(image);
}

QSize size(const desktop::ReportImage& image) { return {image.width(), image.height()}; }

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

TEST(SupportReportService, prefilledDescriptionWritesDefaultsForAbsentHealthData) {
    EXPECT_EQ(SupportReportService::prefilledDescription(bareDraft()),
              "App Compatibility Report: Notes\n"
              "Bundle ID: com.apple.Notes\n"
              "macOS: 14.4\n"
              "Corvaline: 1.2.0\n"
              "AX Health: N/A\n"
              "Keystrokes: 0, Inference Requests: 0, Suggestions Shown: 0\n"
              "Suppression Reasons: None\n"
              "Autocomplete Health: N/A\n"
              "\n"
              "[Please add any additional notes here]");

    SupportReportDraft full = bareDraft();
    full.axHealthSummary = "ok";
    full.keystrokeCount = 12;
    full.inferenceRequestCount = 4;
    full.suggestionsShown = 3;
    full.suppressionReasons = std::map<std::string, int64_t>{{"focusLost", 2}, {"lowConfidence", 5}};
    std::string text = SupportReportService::prefilledDescription(full);
    EXPECT_NE(text.find("\nAX Health: ok\nKeystrokes: 12, Inference Requests: 4, Suggestions Shown: 3\n"
                        "Suppression Reasons: focusLost: 2, lowConfidence: 5\n"),
              std::string::npos)
        << text;

    full.suppressionReasons = std::map<std::string, int64_t>{};
    EXPECT_NE(SupportReportService::prefilledDescription(full).find("Suppression Reasons: None\n"), std::string::npos);
}

TEST(SupportReportService, healthTextHasItsFixedPartsAndOnlyThePresentOptionalOnes) {
    ProductAutocompleteHealthSummary summary;
    summary.scope = "com.apple.Notes";
    summary.totalEvents = 40;
    summary.warningCount = 2;
    summary.modelRequestsStarted = 9;
    summary.modelRequestsCompleted = 7;
    summary.displayApplyRequested = 6;
    summary.displayRendered = 5;
    summary.displayRenderRejected = 1;
    summary.displayDropped = 3;
    EXPECT_EQ(SupportReportService::healthText(summary),
              "scope=com.apple.Notes, evidence=complete, projections=complete, events=40, warnings=2, "
              "model=7/9, display=5/6, renderRejected=1, displayDropped=3");

    summary.evidenceIntegrity = DevelopmentDiagnosticsEvidenceIntegrity::make(1, 2, 30, 4, 0, 0, 5, 60);
    summary.projectionIntegrity = DevelopmentDiagnosticsProjectionIntegrity::make(7, 80, 9, 0, 0, 10, 110);
    summary.modelCancelCommands = 4;
    summary.topPrimaryBlocker = "noFocus";
    summary.topPrimaryBlockerCount = 11;
    summary.topRenderRejection = "offscreen";
    summary.topRenderRejectionCount = 2;
    summary.topDisplayDrop = "stale";
    summary.topDisplayDropCount = 6;
    summary.cacheReuseRate = 0.426;
    summary.modelLatencyP90Ms = 183.6;
    summary.findings = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8"};
    EXPECT_EQ(SupportReportService::healthText(summary),
              "scope=com.apple.Notes, "
              "evidence=incomplete(dropped=1,failedWrites=2,failedWriteBytes=30,failedEncodings=4,"
              "evidenceEvictions=5,evidenceEvictionBytes=60), "
              "projections=incomplete(failedWrites=7,failedWriteBytes=80,failedEncodings=9,"
              "projectionEvictions=10,projectionEvictionBytes=110), "
              "events=40, warnings=2, model=7/9, display=5/6, renderRejected=1, displayDropped=3, modelCancels=4, "
              "topBlocker=noFocus:11, topRenderRejection=offscreen:2, topDisplayDrop=stale:6, cacheReuse=43%, "
              "modelP90Ms=184, findings=f1 | f2 | f3 | f4 | f5");

    summary.findings = {"only"};
    EXPECT_TRUE(SupportReportService::healthText(summary).ends_with(", findings=only"));
    EXPECT_EQ(SupportReportService::healthText(std::nullopt), "N/A");
}

TEST(SupportReportService, reportBodyAppendsVersionsAndReadsMissingBundleValuesAsQuestionMarks) {
    std::string os = SupportReportService::operatingSystemVersion();
    {
        ScopedMainBundleInfo info({{"CFBundleShortVersionString", std::string("1.4.0")},
                                   {"CFBundleVersion", std::string("812")}});
        EXPECT_EQ(SupportReportService::reportBody("It broke.\n"), "It broke.\n\n\n---\nCorvaline 1.4.0 (812)\nmacOS " + os);
        EXPECT_EQ(SupportReportService::appVersion(), "1.4.0");
    }
    ScopedMainBundleInfo info({{"CFBundleShortVersionString", int64_t{3}}});
    EXPECT_EQ(SupportReportService::reportBody("x"), "x\n\n---\nCorvaline ? (?)\nmacOS " + os);
    EXPECT_EQ(SupportReportService::appVersion(), "?");
}

TEST(SupportReportService, loadAttachmentsFillsOnlyTheFreeSlotsAndScalesLargeScreenshots) {
    ScratchDirectory scratch;
    std::vector<fs::path> four{writePNG(scratch.path(), "a.png", 3840, 1080), writePNG(scratch.path(), "b.png", 10, 10),
                               writePNG(scratch.path(), "c.png", 10, 10), writePNG(scratch.path(), "d.png", 10, 10)};

    std::vector<desktop::ReportImage> one = SupportReportService::loadAttachments(four, 2).images;
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(size(one[0]), QSize(1920, 540));

    EXPECT_EQ(SupportReportService::loadAttachments(four, 0).images.size(), 3u);
    EXPECT_TRUE(SupportReportService::loadAttachments(four, 3).images.empty());
    EXPECT_TRUE(SupportReportService::loadAttachments(four, 5).images.empty());
    EXPECT_TRUE(SupportReportService::loadAttachments(std::nullopt, 0).images.empty());

    std::vector<desktop::ReportImage> tall = SupportReportService::loadAttachments(
                                                 std::vector<fs::path>{writePNG(scratch.path(), "tall.png", 1000, 4000)}, 0)
                                                 .images;
    ASSERT_EQ(tall.size(), 1u);
    EXPECT_EQ(size(tall[0]), QSize(480, 1920));
}

TEST(SupportReportService, loadAttachmentsDropsFilesThatAreNotSmallRegularImages) {
    ScratchDirectory scratch;
    fs::path fifo = scratch.path() / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::path oversized = scratch.path() / "huge.png";
    fs::resize_file(writePNG(scratch.path(), "huge.png", 4, 4), SupportReportService::maxScreenshotFileBytes + 1);
    fs::path garbage = scratch.path() / "garbage.png";
    std::ofstream(garbage) << "not an image";
    fs::path link = scratch.path() / "link.png";
    fs::create_symlink(writePNG(scratch.path(), "target.png", 4, 4), link);
    fs::path good = writePNG(scratch.path(), "good.png", 5, 7);
    // A tiny file whose header claims 30000 x 30000 pixels.
    const unsigned char hugeHeader[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00,
                                        0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x75, 0x30, 0x00, 0x00,
                                        0x75, 0x30, 0x08, 0x02, 0x00, 0x00, 0x00, 0xe9, 0x45, 0x6f, 0xed};
    fs::path bomb = scratch.path() / "bomb.png";
    std::ofstream(bomb, std::ios::binary).write(reinterpret_cast<const char*>(hugeHeader), sizeof hugeHeader);

    SupportAttachmentLoad loaded = SupportReportService::loadAttachments(
        std::vector<fs::path>{fifo, oversized, good, scratch.path() / "missing.png"}, 0);
    ASSERT_EQ(loaded.images.size(), 1u) << "the FIFO and the oversized file are dropped without blocking";
    EXPECT_EQ(size(loaded.images[0]), QSize(5, 7));
    EXPECT_TRUE(loaded.undecodableHere.empty()) << "those are dropped without a word";
    EXPECT_EQ(SupportReportService::loadAttachments(std::vector<fs::path>{garbage, bomb, scratch.path()}, 0),
              SupportAttachmentLoad{});
    EXPECT_EQ(SupportReportService::loadAttachments(std::vector<fs::path>{link}, 0).images.size(), 1u)
        << "a link the user picked to an image still loads";
}

TEST(SupportReportService, loadAttachmentsNamesTheScreenshotsOfAFormatThatCannotBeDecodedHere) {
    ScratchDirectory scratch;
    // The first box of a HEIC file from a phone, as far as a reader needs to tell its format.
    const unsigned char heicStart[] = {0x00, 0x00, 0x00, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c',
                                       0x00, 0x00, 0x00, 0x00, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    fs::path heic = scratch.path() / "IMG_0042.HEIC";
    std::ofstream(heic, std::ios::binary).write(reinterpret_cast<const char*>(heicStart), sizeof heicStart);
    fs::path good = writePNG(scratch.path(), "good.png", 5, 7);

    SupportAttachmentLoad loaded = SupportReportService::loadAttachments(std::vector<fs::path>{heic, good}, 0);
    ASSERT_EQ(loaded.images.size(), 1u);
    EXPECT_EQ(size(loaded.images[0]), QSize(5, 7));
    EXPECT_EQ(loaded.undecodableHere, std::vector<fs::path>{heic});
    // It takes its slot like any chosen file: with one slot free, the PNG after it is not used.
    loaded = SupportReportService::loadAttachments(std::vector<fs::path>{heic, good}, 2);
    EXPECT_TRUE(loaded.images.empty());
    EXPECT_EQ(loaded.undecodableHere, std::vector<fs::path>{heic});
}

TEST(SupportReportService, attachmentFilesGoIntoAPrivateDirectoryAndKeepTheirPositions) {
    ScratchDirectory scratch;
    const desktop::ReportImage red = redImage(4, 3);
    std::vector<fs::path> files = SupportReportService::attachmentFileURLs({red, desktop::ReportImage(), red}, scratch.path());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename(), "corvaline_report_0.png");
    EXPECT_EQ(files[1].filename(), "corvaline_report_2.png");
    fs::path directory = files[0].parent_path();
    EXPECT_EQ(directory.parent_path(), scratch.path());
    EXPECT_EQ(files[1].parent_path(), directory);
    EXPECT_EQ(modeOf(directory), 0700u);
    EXPECT_EQ(modeOf(files[0]), 0600u);
    EXPECT_EQ(QImage(QString::fromStdString(files[1].string())).size(), QSize(4, 3));

    // The next report clears the earlier directory but leaves other entries alone.
    fs::path unrelated = scratch.path() / "keep.txt";
    std::ofstream(unrelated) << "x";
    std::vector<fs::path> next = SupportReportService::attachmentFileURLs({red}, scratch.path());
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NE(next[0].parent_path(), directory);
    EXPECT_FALSE(fs::exists(directory));
    EXPECT_TRUE(fs::exists(unrelated));

    SupportReportService::removeStaleReportDirectories(scratch.path());
    EXPECT_FALSE(fs::exists(next[0].parent_path()));
}

TEST(SupportReportService, sendReportComposesTheMessageOrReportsNoMailClient) {
    ScratchDirectory scratch;
    const desktop::ReportImage red = redImage(2, 2);
    EXPECT_EQ(SupportReportService::sendReport("Broken", {red}, nullptr, scratch.path()),
              SupportReportSendResult::noMailClient);
    EXPECT_TRUE(fs::is_empty(scratch.path())) << "nothing is written without a mail client";

    RecordingComposeService compose;
    EXPECT_EQ(SupportReportService::sendReport("Broken", {red}, &compose, scratch.path()),
              SupportReportSendResult::success);
    ASSERT_EQ(compose.messages.size(), 1u);
    const ComposeEmailMessage& message = compose.messages[0];
    EXPECT_EQ(message.recipients, std::vector<std::string>{std::string(SupportConfiguration::email())});
    EXPECT_EQ(message.subject, "Corvaline Issue Report");
    EXPECT_EQ(message.body, SupportReportService::reportBody("Broken"));
    ASSERT_EQ(message.attachments.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(message.attachments[0]));
    EXPECT_EQ(name(SupportReportSendResult::noMailClient), "noMailClient");
}

}  // namespace
}  // namespace corvaline
