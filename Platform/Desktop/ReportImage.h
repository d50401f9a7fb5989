#pragma once

// A screenshot the person chose for an issue report, decoded the way this desktop decodes
// images, and written out again as PNG. The file is opened without blocking and read only when
// it is a regular file (a link to one included) of at most maxFileBytes whose image has at most
// maxPixels; what cannot be used says why, so that a format the file dialog offers but this
// machine cannot decode (HEIC and HEIF) is told apart from a damaged or unreadable file.
//
//     auto loaded = ReportImage::load(path);
//     if (loaded.image) images.push_back(loaded.image->scaledToFit(1920));
//     else if (loaded.failure == ReportImage::Failure::formatNotDecodableHere) tellThePerson(path);
//     std::optional<std::vector<uint8_t>> png = images[0].pngData();
//
// A value: copies share the pixels. Any thread (each image used by one at a time).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QImage;

namespace corvaline::desktop {

class ReportImage final {
public:
    static constexpr std::size_t maxFileBytes = std::size_t{64} * 1024 * 1024;
    static constexpr std::int64_t maxPixels = std::int64_t{64} * 1024 * 1024;

    enum class Failure {
        // Missing, not a regular file, too large, or not readable to its end.
        unreadable,
        // Not an image, damaged, or with more than maxPixels.
        undecodable,
        // An image of a format this machine has no decoder for.
        formatNotDecodableHere,
    };

    struct Loaded;

    static Loaded load(const std::filesystem::path& path);
    // The name of the format when the file's first bytes are of a format this machine cannot
    // decode ("HEIC" or "HEIF"); nullopt otherwise.
    static std::optional<std::string> undecodableFormatOf(const std::vector<uint8_t>& leadingBytes);

    // An empty image: 0 x 0, and no PNG.
    ReportImage();
    int width() const;
    int height() const;
    bool isNull() const;

    // Scaled down, keeping the proportions, so that neither side is above `maxDimension`; the
    // image itself when it already fits.
    ReportImage scaledToFit(int maxDimension) const;
    // The image encoded as PNG; nullopt when it cannot be encoded (an empty image).
    std::optional<std::vector<uint8_t>> pngData() const;

    bool operator==(const ReportImage& other) const { return pixels_ == other.pixels_; }

    // The toolkit's side (ReportImageToolkit.h).
    struct Pixels;
    explicit ReportImage(std::shared_ptr<const Pixels> pixels);
    const Pixels& toolkitSide() const { return *pixels_; }

private:
    std::shared_ptr<const Pixels> pixels_;
};

struct ReportImage::Loaded {
    std::optional<ReportImage> image;
    // Set exactly when there is no image.
    std::optional<Failure> failure;
};

}  // namespace corvaline::desktop
