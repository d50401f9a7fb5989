#include "Platform/Desktop/ReportImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <string_view>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include "Platform/Desktop/ReportImageToolkit.h"

namespace corvaline::desktop {

struct ReportImage::Pixels {
    QImage image;
};

namespace {

// Reads a regular file of bounded size (a link to one included) without blocking on FIFOs or
// devices: the open does not wait for a writer, and what it opened is checked before reading.
std::optional<QByteArray> readRegularFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::size_t>(info.st_size) > ReportImage::maxFileBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
    if (done != bytes.size()) return std::nullopt;
    return bytes;
}

bool decoderAvailable(std::string_view format) {
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return std::any_of(formats.begin(), formats.end(), [format](const QByteArray& name) {
        return name.compare(QByteArray(format.data(), static_cast<qsizetype>(format.size())), Qt::CaseInsensitive) == 0;
    });
}

}  // namespace

ReportImage::ReportImage() : pixels_(std::make_shared<Pixels>()) {}

ReportImage::ReportImage(std::shared_ptr<const Pixels> pixels)
    : pixels_(pixels ? std::move(pixels) : std::make_shared<Pixels>()) {}

int ReportImage::width() const { return pixels_->image.width(); }
int ReportImage::height() const { return pixels_->image.height(); }
bool ReportImage::isNull() const { return pixels_->image.isNull(); }

std::optional<std::string> ReportImage::undecodableFormatOf(const std::vector<uint8_t>& leadingBytes) {
    // An ISO base media file: a box of type "ftyp" first, whose major brand names the format.
    if (leadingBytes.size() < 12) return std::nullopt;
    const std::string_view box(reinterpret_cast<const char*>(leadingBytes.data()) + 4, 4);
    if (box != "ftyp") return std::nullopt;
    const std::string_view brand(reinterpret_cast<const char*>(leadingBytes.data()) + 8, 4);
    static constexpr std::array<std::string_view, 8> heic{"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"};
    static constexpr std::array<std::string_view, 2> heif{"mif1", "msf1"};
    std::optional<std::string> format;
    if (std::find(heic.begin(), heic.end(), brand) != heic.end()) format = "HEIC";
    if (std::find(heif.begin(), heif.end(), brand) != heif.end()) format = "HEIF";
    if (!format || decoderAvailable("heic") || decoderAvailable("heif")) return std::nullopt;
    return format;
}

ReportImage::Loaded ReportImage::load(const std::filesystem::path& path) {
    std::optional<QByteArray> bytes = readRegularFile(path);
    if (!bytes) return {.image = std::nullopt, .failure = Failure::unreadable};
    const auto* first = reinterpret_cast<const uint8_t*>(bytes->constData());
    if (undecodableFormatOf(std::vector<uint8_t>(first, first + std::min<qsizetype>(bytes->size(), 16)))) {
        return {.image = std::nullopt, .failure = Failure::formatNotDecodableHere};
    }
    QBuffer buffer(&*bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {.image = std::nullopt, .failure = Failure::unreadable};
    QImageReader reader(&buffer);
    reader.setAllocationLimit(static_cast<int>(maxPixels * 4 / (std::int64_t{1024} * 1024)));
    const QSize size = reader.size();
    if (!size.isValid() || static_cast<std::int64_t>(size.width()) * size.height() > maxPixels) {
        return {.image = std::nullopt, .failure = Failure::undecodable};
    }
    QImage image = reader.read();
    if (image.isNull()) return {.image = std::nullopt, .failure = Failure::undecodable};
    return {.image = reportImage(image), .failure = std::nullopt};
}

ReportImage ReportImage::scaledToFit(int maxDimension) const {
    const QImage& image = pixels_->image;
    if (image.isNull() || (image.width() <= maxDimension && image.height() <= maxDimension)) return *this;
    const double scale = std::min(double(maxDimension) / image.width(), double(maxDimension) / image.height());
    const int width = std::max(1, static_cast<int>(std::lround(image.width() * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(image.height() * scale)));
    return reportImage(image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

std::optional<std::vector<uint8_t>> ReportImage::pngData() const {
    if (pixels_->image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !pixels_->image.save(&buffer, "PNG")) return std::nullopt;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    return std::vector<uint8_t>(data, data + bytes.size());
}

QImage toolkitImage(const ReportImage& image) { return image.toolkitSide().image; }

ReportImage reportImage(const QImage& image) {
    return ReportImage(std::make_shared<const ReportImage::Pixels>(ReportImage::Pixels{image}));
}

}  // namespace corvaline::desktop
