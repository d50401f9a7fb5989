#include "Application/UI/DownloadProgressText.h"

#include "Platform/Model/ModelCacheConfiguration.h"

#include <cmath>
#include <cstdio>

namespace corvaline {

namespace {

std::string formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

std::optional<std::string> DownloadProgressText::transferRate(std::optional<double> bytesPerSecond) {
    if (!bytesPerSecond || !std::isfinite(*bytesPerSecond) || *bytesPerSecond <= 0) return std::nullopt;
    return formatted("%.1f MB/s", *bytesPerSecond / 1'000'000);
}

std::optional<std::string> DownloadProgressText::remainingTime(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return std::nullopt;
    // Whole units, dropping fractions; computed in doubles so that no size overflows a conversion.
    const double whole = std::floor(*seconds);
    if (whole < 60) return formatted("%.0f", whole) + "s";
    if (whole < 3600) {
        return formatted("%.0f", std::floor(whole / 60)) + "m " + formatted("%.0f", std::fmod(whole, 60)) + "s";
    }
    return formatted("%.0f", std::floor(whole / 3600)) + "h " + formatted("%.0f", std::floor(std::fmod(whole, 3600) / 60)) +
           "m";
}

std::string DownloadProgressText::modelSizeLine(double sizeGigabytes) {
    return "AI Model (~" + formatted("%.0f", sizeGigabytes * 1000) + " MB)";
}

std::string DownloadProgressText::modelNameLine(const std::string& modelName) {
    return modelName == ModelCacheConfiguration::embeddedModelName() ? "Embedded trigram model" : modelName;
}

}  // namespace corvaline
