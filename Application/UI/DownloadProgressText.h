#pragma once

// The texts every model download display shares: the transfer rate, the time left, the
// model's size line and its name.
//
//     DownloadProgressText::remainingTime(3725);   // "1h 2m"
//     DownloadProgressText::transferRate(2.5e6);   // "2.5 MB/s"

#include <optional>
#include <string>

namespace corvaline {

struct DownloadProgressText {
    DownloadProgressText() = delete;

    // "%.1f MB/s" of the rate; absent when the rate is absent, not above 0 or not finite.
    static std::optional<std::string> transferRate(std::optional<double> bytesPerSecond);
    // "59s", "1m 1s", "1h 2m" in whole units cut toward zero; absent when the time is absent,
    // not finite or negative.
    static std::optional<std::string> remainingTime(std::optional<double> seconds);
    // "AI Model (~1200 MB)".
    static std::string modelSizeLine(double sizeGigabytes);
    // Which model it is: the hub's name of it ("HuggingFaceTB/SmolLM2-135M"), or "Embedded
    // trigram model" for the one installed with the application.
    static std::string modelNameLine(const std::string& modelName);
};

}  // namespace corvaline
