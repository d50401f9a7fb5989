#include "Platform/Desktop/ReportImage.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include "Platform/Desktop/ReportImageToolkit.h"

namespace corvaline::desktop {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;

std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(ReportImage, TellsTheFormatsNoDecoderHereReadsByTheirFirstBox) {
    struct Case {
        std::string label;
        std::vector<uint8_t> start;
        std::optional<std::string> format;
    };
    using namespace std::string_literals;
    const std::string size = "\0\0\0\x18"s;
    const std::vector<Case> cases{
        {"a HEIC photo", bytes(size + "ftypheic\0\0\0\0mif1heic"s), "HEIC"},
        {"a HEIC sequence", bytes(size + "ftyphevc\0\0\0\0"s), "HEIC"},
        {"a plain HEIF image", bytes(size + "ftypmif1\0\0\0\0heic"s), "HEIF"},
        {"an AVIF image, which the dialog does not offer", bytes(size + "ftypavif\0\0\0\0mif1"s), std::nullopt},
        {"an MP4 video", bytes(size + "ftypisom\0\0\0\0"s), std::nullopt},
        {"a JPEG", bytes("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01"s), std::nullopt},
        {"too short to tell", bytes(size + "ftyphei"s), std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& row : cases) EXPECT_EQ(ReportImage::undecodableFormatOf(row.start), row.format) << row.label;
}

TEST(ReportImage, LoadsSaysWhyAFileGaveNoImageAndRoundTripsThroughPNG) {
    std::string pattern = (fs::temp_directory_path() / "report-image-tests.XXXXXX").string();
    const fs::path scratch = ::mkdtemp(pattern.data());
    QImage drawn(30, 20, QImage::Format_RGB32);
    drawn.fill(Qt::blue);
    ASSERT_TRUE(drawn.save(QString::fromStdString((scratch / "ok.png").string()), "PNG"));
    std::ofstream(scratch / "photo.heic", std::ios::binary) << std::string(
        "\0\0\0\x18"
        "ftypheic\0\0\0\0mif1heic",
        24);
    std::ofstream(scratch / "text.png") << "not an image";
    ASSERT_EQ(::mkfifo((scratch / "pipe.png").c_str(), 0600), 0);

    EXPECT_EQ(ReportImage::load(scratch / "photo.heic").failure, ReportImage::Failure::formatNotDecodableHere);
    EXPECT_EQ(ReportImage::load(scratch / "text.png").failure, ReportImage::Failure::undecodable);
    EXPECT_EQ(ReportImage::load(scratch / "pipe.png").failure, ReportImage::Failure::unreadable);
    EXPECT_EQ(ReportImage::load(scratch / "missing.png").failure, ReportImage::Failure::unreadable);
    EXPECT_EQ(ReportImage::load(scratch).failure, ReportImage::Failure::unreadable);

    ReportImage::Loaded loaded = ReportImage::load(scratch / "ok.png");
    ASSERT_TRUE(loaded.image);
    EXPECT_EQ(loaded.failure, std::nullopt);
    EXPECT_EQ(loaded.image->width(), 30);
    const ReportImage small = loaded.image->scaledToFit(15);
    EXPECT_EQ(small.width(), 15);
    EXPECT_EQ(small.height(), 10);
    EXPECT_EQ(loaded.image->scaledToFit(30), *loaded.image) << "an image that fits is itself";
    std::optional<std::vector<uint8_t>> png = small.pngData();
    ASSERT_TRUE(png);
    const QImage decoded = QImage::fromData(png->data(), static_cast<int>(png->size()), "PNG");
    EXPECT_EQ(decoded.size(), QSize(15, 10));
    EXPECT_EQ(decoded.pixelColor(7, 5), QColor(Qt::blue));
    EXPECT_EQ(ReportImage().pngData(), std::nullopt);
    EXPECT_TRUE(ReportImage().isNull());

    std::error_code error;
    fs::remove_all(scratch, error);
}

}  // namespace
}  // namespace corvaline::desktop
