#pragma once

// One blocking transfer of a URL into a file, with resume, timeouts, progress and cancellation.
// It blocks its caller: run it on a worker (a SerialQueue), never on the main thread.
//
//     auto request = NetworkFileDownload::Request{.url = url, .destinationPath = partial, .resumeOffset = have};
//     auto result = NetworkFileDownload::run(request, [&](const auto& progress) { return !stopped; });

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Network/NetworkRequest.h"

namespace corvaline {

class NetworkFileDownload final {
public:
    NetworkFileDownload() = delete;

    struct Timeouts {
        std::chrono::milliseconds connect{15'000};
        // The transfer fails when fewer than one byte per second arrives for this long.
        std::chrono::seconds stall{30};
        bool operator==(const Timeouts&) const = default;
    };

    struct Request {
        std::string url{};
        std::string destinationPath{};
        // Bytes already in the destination file; the transfer asks for the rest. A server that
        // ignores the range gets the file rewritten from its start.
        uint64_t resumeOffset = 0;
        // The transfer fails once the file would grow beyond this size.
        std::optional<uint64_t> maximumBytes{};
        Timeouts timeouts{};
        // Sent with the request; an Authorization field is left off a redirect to another host.
        NetworkHTTPHeaders headers{};
    };

    struct Progress {
        // Bytes in the destination file so far, the resumed part included.
        uint64_t fileBytes = 0;
        std::optional<uint64_t> expectedFileBytes{};
    };

    enum class Status {
        completed,
        cancelled,
        failed,
    };

    struct Result {
        Status status = Status::failed;
        // The response status of an http or https transfer.
        std::optional<long> responseCode{};
        // Whether the server continued from `resumeOffset`.
        bool resumed = false;
        uint64_t fileBytes = 0;
        // A short English description of a failure.
        std::string errorDescription{};
    };

    // Called from the transferring thread; answering false cancels the transfer.
    using ProgressHandler = std::function<bool(const Progress&)>;

    // URLs that NetworkURLPolicy refuses fail without any connection.
    static Result run(const Request& request, const ProgressHandler& onProgress);
};

std::string_view name(NetworkFileDownload::Status status);

}  // namespace corvaline
