#pragma once

// Fetches the model release into the model cache and verifies it.
//
//     auto manager = std::make_shared<ModelDownloadManager>();
//     manager->setStateChangeHandler([](const ModelDownloadManager::DownloadState& state) { ... });
//     if (!manager->areModelsDownloaded()) co_await manager->downloadModels();   // throws ModelDownloadError
//
// Main thread only. Each file is fetched into a temporary file beside its final name, its size
// and SHA-256 are checked, and only then is it renamed; a stamp of the verified files lets
// areModelsDownloaded() answer at once. A configuration with a fallback release fetches that one
// first when it is missing (a repair repairs the chosen release only); when the chosen release
// then cannot be had, the work ends normally with the reason on standard error, and the models
// count as downloaded for the rest of the process: the fallback serves until the next start
// tries again. With the fallback verified, the fallback can serve at once while the chosen
// release is installed (canServeWhileChosenModelInstalls()). Managers over one model cache share the download in
// flight: a second one joins it and sees the same states. Cancelling the awaiting task leaves
// the shared download; the download stops when no one waits for it any more.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/ModelDownloadError.h"

namespace corvaline {

// The manager's records, aliased inside it (g++ refuses nested records with default member
// initializers that are used before the enclosing class is complete).
namespace ModelDownloadManagerRecords {

enum class DownloadPhase {
    preparing,
    resolvingManifest,
    downloading,
    verifying,
    retrying,
};

struct DownloadProgress {
    DownloadPhase phase = DownloadPhase::preparing;
    std::string statusText{};
    double fraction = 0;
    bool isFractionDeterminate = false;
    std::optional<double> bytesPerSecond{};
    std::optional<double> estimatedRemainingSeconds{};
    int64_t completedBytes = 0;
    std::optional<int64_t> totalBytes{};
    int64_t completedFileCount = 0;
    int64_t totalFileCount = 0;
    std::optional<std::string> currentFileName{};
    int64_t attempt = 0;
    int64_t maxAttempts = 0;
    std::optional<std::string> lastErrorDescription{};

    bool operator==(const DownloadProgress&) const = default;
};

struct DownloadState {
    struct Progress {
        DownloadProgress progress;
        bool operator==(const Progress&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Completed {
        bool operator==(const Completed&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    struct Failed {
        bool operator==(const Failed&) const = default;
    };
    std::variant<Progress, Idle, Completed, Cancelled, Failed> value;

    static DownloadState progress(DownloadProgress progress);
    static DownloadState idle();
    static DownloadState completed();
    static DownloadState cancelled();
    static DownloadState failed();
    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const DownloadState&) const = default;
};

struct Options {
    int64_t maximumAttempts = 3;
    // The wait before attempt n is n - 1 times this.
    std::chrono::nanoseconds retryDelay = std::chrono::milliseconds(500);
    // Progress reports come at most this often, plus one at every phase change.
    std::chrono::nanoseconds progressInterval = std::chrono::milliseconds(100);
    std::chrono::milliseconds connectTimeout{15'000};
    std::chrono::seconds stallTimeout{30};
};

}  // namespace ModelDownloadManagerRecords

class ModelDownloadManager final : public std::enable_shared_from_this<ModelDownloadManager> {
public:
    using DownloadPhase = ModelDownloadManagerRecords::DownloadPhase;
    using DownloadProgress = ModelDownloadManagerRecords::DownloadProgress;
    using DownloadState = ModelDownloadManagerRecords::DownloadState;
    using Options = ModelDownloadManagerRecords::Options;

    using StateChangeHandler = std::function<void(const DownloadState&)>;

    // Over the standard model cache.
    ModelDownloadManager();
    explicit ModelDownloadManager(ModelCacheConfiguration configuration);
    ModelDownloadManager(ModelCacheConfiguration configuration, Options options);
    ~ModelDownloadManager();
    ModelDownloadManager(const ModelDownloadManager&) = delete;
    ModelDownloadManager& operator=(const ModelDownloadManager&) = delete;

    // At once, from the stamp of verified files.
    bool areModelsDownloaded() const;
    // At once: the chosen release is installed (a model of the hub: made into the runtime's
    // model too), whether or not a fallback stands beside it.
    bool isChosenModelInstalled() const;
    // At once: the chosen release is not installed, but its fallback is verified and can serve
    // while downloadModels() installs the chosen one.
    bool canServeWhileChosenModelInstalls() const;
    // Fetches what is missing; returns at once when the release is verified.
    Async<void> downloadModels();
    // Checks every file against its digest and fetches again whatever fails.
    Async<void> repairModels();

    const DownloadState& downloadState() const { return state_; }
    const StateChangeHandler& stateChangeHandler() const { return handler_; }
    void setStateChangeHandler(StateChangeHandler handler);

    const ModelCacheConfiguration& configuration() const { return configuration_; }
    // Why the chosen model could not be installed in this process, while the embedded model
    // serves in its place; absent when it is installed or has not failed.
    std::optional<std::string> chosenModelProblem() const;

    struct Job;

private:
    Async<void> run(bool repair);
    Async<void> runRelease(ModelCacheConfiguration configuration, bool repair);
    // A model of the hub: its files found, fetched, then made into the runtime's model.
    Async<void> runHubRelease(bool repair);
    void apply(const DownloadState& state);

    ModelCacheConfiguration configuration_;
    Options options_;
    DownloadState state_ = DownloadState::idle();
    StateChangeHandler handler_;
    // While a hub model's files are fetched: their download's end is not the work's end.
    bool holdsCompletion_ = false;
};

std::string_view name(ModelDownloadManagerRecords::DownloadPhase phase);

}  // namespace corvaline
