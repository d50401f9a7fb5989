#include "Platform/Model/ModelDownloadManager.h"

#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Locked.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Model/Internal/FileDigest.h"
#include "Platform/Model/Internal/HubModelRelease.h"
#include "Platform/Model/ModelReleaseStore.h"
#include "Platform/Network/NetworkFileDownload.h"

namespace corvaline {

namespace fs = std::filesystem;

ModelDownloadError::ModelDownloadError(std::variant<Cancelled, Failed> value) : value_(std::move(value)) {
    if (const auto* failed = std::get_if<Failed>(&value_)) {
        description_ = "The model " + failed->modelName + " could not be downloaded: " + failed->message;
    } else {
        description_ = "The model download was cancelled.";
    }
}

ModelDownloadError ModelDownloadError::cancelled() { return ModelDownloadError(Cancelled{}); }

ModelDownloadError ModelDownloadError::failed(std::string modelName, std::string message) {
    return ModelDownloadError(Failed{.modelName = std::move(modelName), .message = std::move(message)});
}

std::string_view name(ModelDownloadManager::DownloadPhase phase) {
    switch (phase) {
        case ModelDownloadManager::DownloadPhase::preparing: return "preparing";
        case ModelDownloadManager::DownloadPhase::resolvingManifest: return "resolvingManifest";
        case ModelDownloadManager::DownloadPhase::downloading: return "downloading";
        case ModelDownloadManager::DownloadPhase::verifying: return "verifying";
        case ModelDownloadManager::DownloadPhase::retrying: return "retrying";
    }
    return "preparing";
}

namespace {

using DownloadPhase = ModelDownloadManager::DownloadPhase;
using DownloadProgress = ModelDownloadManager::DownloadProgress;
using DownloadState = ModelDownloadManager::DownloadState;

// Where one waiting manager is resumed: by the job's end or by its own cancellation, whichever comes first.
struct WaiterSlot {
    Mutex mutex;
    std::optional<Continuation<std::exception_ptr>> continuation GUARDED_BY(mutex);
    bool resumed GUARDED_BY(mutex) = false;

    void resume(std::exception_ptr outcome) {
        std::optional<Continuation<std::exception_ptr>> target;
        {
            MutexLock lock(mutex);
            if (resumed || !continuation) {
                resumed = true;
                return;
            }
            resumed = true;
            target = std::move(continuation);
        }
        target->resume(std::move(outcome));
    }
};

uint64_t fileSize(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<uint64_t>(size);
}

template <class T, class Work>
Async<T> onQueue(SerialQueue& queue, Work work) {
    auto body = [&queue, &work](Continuation<T> continuation) {
        auto job = [work, continuation] { continuation.resume(work()); };
        queue.async(std::move(job));
    };
    co_return co_await withContinuation<T>(body);
}

}  // namespace

// One download in flight for one release directory, shared by every manager that waits for it.
struct ModelDownloadManager::Job : std::enable_shared_from_this<ModelDownloadManager::Job> {
    Job(std::string key, ModelCacheConfiguration configuration, Options options, bool repair)
        : key(std::move(key)), configuration(std::move(configuration)), options(options), repair(repair) {}

    std::string key;
    ModelCacheConfiguration configuration;
    Options options;
    bool repair;
    SerialQueue queue{"com.corvaline.model-download"};
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
    std::optional<Task<void>> task;

    std::vector<std::weak_ptr<ModelDownloadManager>> subscribers;
    std::map<uint64_t, std::shared_ptr<WaiterSlot>> waiters;
    uint64_t nextWaiter = 1;
    bool finished = false;

    // Progress bookkeeping (main thread).
    DownloadProgress progress;
    uint64_t lastReportUptime = 0;
    bool reportedOnce = false;
    std::string modelName;

    static std::map<std::string, std::weak_ptr<Job>>& registry() {
        static std::map<std::string, std::weak_ptr<Job>> jobs;
        return jobs;
    }

    void broadcast(const DownloadState& state) {
        auto copy = subscribers;
        for (auto& weak : copy) {
            if (auto manager = weak.lock()) manager->apply(state);
        }
    }

    // Phase changes always report; progress within a phase at most every interval.
    void report(bool force) {
        const uint64_t now = Clock::uptimeNanoseconds();
        const auto interval = static_cast<uint64_t>(options.progressInterval.count());
        if (!force && reportedOnce && now - lastReportUptime < interval) return;
        reportedOnce = true;
        lastReportUptime = now;
        broadcast(DownloadState::progress(progress));
    }

    void enter(DownloadPhase phase, std::string statusText) {
        progress.phase = phase;
        progress.statusText = std::move(statusText);
        report(true);
    }

    void setFraction() {
        const int64_t total = progress.totalBytes.value_or(0);
        progress.isFractionDeterminate = total > 0;
        progress.fraction = total > 0 ? std::min(1.0, static_cast<double>(progress.completedBytes) / static_cast<double>(total)) : 0;
    }

    void end(std::exception_ptr outcome, const DownloadState& state) {
        finished = true;
        auto& jobs = registry();
        if (auto found = jobs.find(key); found != jobs.end() && found->second.lock().get() == this) jobs.erase(found);
        broadcast(state);
        subscribers.clear();
        auto slots = std::move(waiters);
        waiters.clear();
        for (auto& [id, slot] : slots) slot->resume(outcome);
    }

    // A waiting manager's task was cancelled: it leaves; the download stops once nobody waits.
    void leave(uint64_t waiter, const std::weak_ptr<ModelDownloadManager>& manager) {
        waiters.erase(waiter);
        unsubscribe(manager);
        if (waiters.empty() && !finished) {
            stopped->store(true);
            if (task) task->cancel();
        }
    }

    void unsubscribe(const std::weak_ptr<ModelDownloadManager>& manager) {
        auto owner = manager.lock();
        std::erase_if(subscribers, [&](const auto& weak) {
            auto subscriber = weak.lock();
            return !subscriber || subscriber == owner;
        });
    }

    bool isStopped() const { return stopped->load() || isCurrentTaskCancelled(); }

    std::optional<ModelDownloadError> cancelledError() const { return ModelDownloadError::cancelled(); }

    Async<std::optional<ModelDownloadError>> work();
    Async<std::optional<std::string>> fetch(const ModelReleaseStore& store, const ModelReleaseFile& file);
};

Async<std::optional<std::string>> ModelDownloadManager::Job::fetch(const ModelReleaseStore& store,
                                                                   const ModelReleaseFile& file) {
    const std::string partial = store.partialPathOf(file);
    uint64_t offset = fileSize(partial);
    if (offset >= file.size) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        offset = 0;
    }
    const int64_t bytesBefore = progress.completedBytes;
    progress.currentFileName = file.name;
    progress.completedBytes = bytesBefore + static_cast<int64_t>(offset);
    progress.bytesPerSecond.reset();
    progress.estimatedRemainingSeconds.reset();
    setFraction();
    enter(DownloadPhase::downloading, "Downloading " + file.name);

    const NetworkFileDownload::Request request{
        .url = file.url,
        .destinationPath = partial,
        .resumeOffset = offset,
        .maximumBytes = file.size,
        .timeouts = {.connect = options.connectTimeout, .stall = options.stallTimeout},
        .headers = model::hubRequestHeaders(file.url),
    };
    const uint64_t startUptime = Clock::uptimeNanoseconds();
    std::weak_ptr<Job> weakJob = weak_from_this();
    auto stopFlag = stopped;
    auto transfer = [request, stopFlag, weakJob, bytesBefore, offset, startUptime] {
        auto onProgress = [&](const NetworkFileDownload::Progress& update) {
            const uint64_t fileBytes = update.fileBytes;
            mainExecutor().post([weakJob, bytesBefore, offset, startUptime, fileBytes] {
                auto job = weakJob.lock();
                if (!job || job->finished) return;
                job->progress.completedBytes = bytesBefore + static_cast<int64_t>(fileBytes);
                const double seconds = static_cast<double>(Clock::uptimeNanoseconds() - startUptime) / 1e9;
                if (seconds > 0 && fileBytes > offset) {
                    const double rate = static_cast<double>(fileBytes - offset) / seconds;
                    job->progress.bytesPerSecond = rate;
                    const int64_t remaining = job->progress.totalBytes.value_or(0) - job->progress.completedBytes;
                    job->progress.estimatedRemainingSeconds = rate > 0 ? std::max<double>(0, remaining) / rate : 0;
                }
                job->setFraction();
                job->report(false);
            });
            return !stopFlag->load();
        };
        return NetworkFileDownload::run(request, onProgress);
    };
    NetworkFileDownload::Result result = co_await onQueue<NetworkFileDownload::Result>(queue, transfer);
    progress.completedBytes = bytesBefore;
    if (result.status == NetworkFileDownload::Status::cancelled || isStopped()) co_return std::string("cancelled");
    if (result.status == NetworkFileDownload::Status::failed) {
        // A range the server cannot serve will not get better by asking again.
        if (result.responseCode == 416) {
            std::error_code ignored;
            fs::remove(partial, ignored);
        }
        co_return result.errorDescription;
    }

    enter(DownloadPhase::verifying, "Verifying " + file.name);
    const std::string finalPath = store.pathOf(file);
    auto verifyAndPlace = [partial, file, finalPath]() -> std::optional<std::string> {
        std::error_code error;
        if (fileSize(partial) != file.size) {
            fs::remove(partial, error);
            return "The downloaded file " + file.name + " has the wrong size";
        }
        auto digest = model::sha256OfFile(partial);
        if (!digest || *digest != file.sha256) {
            // Never kept: a damaged transfer starts over from its first byte.
            fs::remove(partial, error);
            return "The downloaded file " + file.name + " failed verification";
        }
        ::chmod(partial.c_str(), 0444);
        fs::rename(partial, finalPath, error);
        if (error) return "The file " + file.name + " could not be put in place: " + error.message();
        return std::nullopt;
    };
    std::optional<std::string> failure = co_await onQueue<std::optional<std::string>>(queue, verifyAndPlace);
    co_return failure;
}

Async<std::optional<ModelDownloadError>> ModelDownloadManager::Job::work() {
    progress = DownloadProgress{.phase = DownloadPhase::preparing,
                                .statusText = "Preparing download",
                                .attempt = 1,
                                .maxAttempts = options.maximumAttempts};
    enter(DownloadPhase::preparing, "Preparing download");

    enter(DownloadPhase::resolvingManifest, "Resolving model manifest");
    std::string manifestError;
    auto manifest = ModelReleaseManifest::decode(configuration.manifestJSON, &manifestError);
    if (!manifest) co_return ModelDownloadError::failed(modelName, "The model manifest is invalid: " + manifestError);
    modelName = manifest->name();
    ModelReleaseStore store(configuration.modelsDirectory, *manifest);
    {
        std::error_code error;
        fs::create_directories(store.releaseDirectory(), error);
        if (error) {
            co_return ModelDownloadError::failed(
                modelName, "The model directory " + store.releaseDirectory() + " could not be created: " + error.message());
        }
    }
    progress.totalBytes = static_cast<int64_t>(manifest->totalSize());
    progress.totalFileCount = static_cast<int64_t>(manifest->files().size());
    if (repair) {
        // A repair trusts nothing it did not check itself: it hashes every file again and drops
        // the half transfers. The stamp stays until a new one replaces it: it names each file
        // as it was when verified, so a file the repair removes or replaces no longer matches
        // it, and a sound release stays usable when the new stamp cannot be written.
        for (const ModelReleaseFile& file : manifest->files()) {
            std::error_code ignored;
            fs::remove(store.partialPathOf(file), ignored);
        }
    } else if (store.hasVerifiedStamp()) {
        co_return std::nullopt;
    }

    std::vector<bool> done(manifest->files().size(), false);
    for (int64_t attempt = 1; attempt <= options.maximumAttempts; ++attempt) {
        progress.attempt = attempt;
        if (attempt > 1) {
            enter(DownloadPhase::retrying, "Retrying download");
            if (!co_await sleepFor(options.retryDelay * (attempt - 1)) || isStopped()) co_return cancelledError();
        }
        std::optional<std::string> attemptFailure;
        for (size_t i = 0; i < manifest->files().size() && !attemptFailure; ++i) {
            if (done[i]) continue;
            if (isStopped()) co_return cancelledError();
            const ModelReleaseFile& file = manifest->files()[i];
            const std::string finalPath = store.pathOf(file);
            // Something that is no file in the model file's place stays whatever is fetched:
            // the download fails at once with the reason instead of fetching it again and again.
            if (std::error_code ignored; fs::is_directory(fs::symlink_status(finalPath, ignored))) {
                co_return ModelDownloadError::failed(
                    modelName, "The file " + file.name + " could not be put in place: " + finalPath + " is a directory");
            }
            if (fs::exists(finalPath)) {
                progress.currentFileName = file.name;
                enter(DownloadPhase::verifying, "Verifying " + file.name);
                auto verifyPresent = [&store, file, finalPath] {
                    if (store.verifyFile(file)) return true;
                    std::error_code ignored;
                    fs::remove(finalPath, ignored);
                    return false;
                };
                const bool present = co_await onQueue<bool>(queue, verifyPresent);
                if (isStopped()) co_return cancelledError();
                if (present) {
                    done[i] = true;
                    progress.completedBytes += static_cast<int64_t>(file.size);
                    ++progress.completedFileCount;
                    setFraction();
                    continue;
                }
            }
            std::optional<std::string> failure = co_await fetch(store, file);
            if (isStopped()) co_return cancelledError();
            if (failure) {
                attemptFailure = failure;
                break;
            }
            done[i] = true;
            progress.completedBytes += static_cast<int64_t>(file.size);
            ++progress.completedFileCount;
            setFraction();
        }
        if (!attemptFailure) {
            // Verified whole: the release serves even where its stamp cannot be written (a
            // read-only or full disk, files restored under new inodes); the next start
            // verifies it again and stamps it once the disk allows.
            if (!store.writeStamp()) {
                const int reason = errno;
                ModelCacheConfiguration::reportModelProblem("The model " + modelName +
                                                            " serves, but its verified files could not be recorded in " +
                                                            store.stampPath() + ": " + std::strerror(reason));
            }
            progress.currentFileName.reset();
            progress.fraction = 1.0;
            progress.isFractionDeterminate = true;
            enter(DownloadPhase::verifying, "Verified");
            co_return std::nullopt;
        }
        progress.lastErrorDescription = attemptFailure;
    }
    co_return ModelDownloadError::failed(modelName, progress.lastErrorDescription.value_or("The download failed"));
}

namespace {

Async<std::exception_ptr> awaitJob(std::shared_ptr<WaiterSlot> slot) {
    auto body = [&slot](Continuation<std::exception_ptr> continuation) {
        bool alreadyResumed = false;
        {
            MutexLock lock(slot->mutex);
            if (slot->resumed) {
                alreadyResumed = true;
            } else {
                slot->continuation = continuation;
            }
        }
        if (alreadyResumed) continuation.resume(std::make_exception_ptr(ModelDownloadError::cancelled()));
    };
    co_return co_await withContinuation<std::exception_ptr>(body);
}

}  // namespace

ModelDownloadManager::ModelDownloadManager() : ModelDownloadManager(ModelCacheConfiguration::standard()) {}

ModelDownloadManager::ModelDownloadManager(ModelCacheConfiguration configuration)
    : ModelDownloadManager(std::move(configuration), Options{}) {}

ModelDownloadManager::ModelDownloadManager(ModelCacheConfiguration configuration, Options options)
    : configuration_(std::move(configuration)), options_(options) {}

ModelDownloadManager::~ModelDownloadManager() = default;

namespace {

// The chosen releases that could not be downloaded in this process, with why: their fallback
// serves until the next start tries again.
Locked<std::map<std::string, std::string>>& unavailableChosenReleases() {
    static Locked<std::map<std::string, std::string>> releases;
    return releases;
}

// A model of the hub by its name and revision: its release's files are learnt on the way, and a
// manager made before and one made after must agree on whether it is available.
std::string releaseKey(const ModelCacheConfiguration& configuration) {
    if (configuration.hubSource) {
        return configuration.modelsDirectory + "\nhub:" + configuration.hubSource->repository() + "@" +
               configuration.hubSource->revision();
    }
    return configuration.modelsDirectory + "\n" + configuration.manifestJSON;
}

bool isStamped(const std::string& modelsDirectory, const std::string& manifestJSON) {
    auto manifest = ModelReleaseManifest::decode(manifestJSON);
    return manifest && ModelReleaseStore(modelsDirectory, *manifest).hasVerifiedStamp();
}

}  // namespace

bool ModelDownloadManager::isChosenModelInstalled() const {
    return configuration_.hubSource ? model::isHubModelInstalled(configuration_)
                                    : isStamped(configuration_.modelsDirectory, configuration_.manifestJSON);
}

bool ModelDownloadManager::canServeWhileChosenModelInstalls() const {
    return !configuration_.fallbackManifestJSON.empty() && !isChosenModelInstalled() &&
           isStamped(configuration_.modelsDirectory, configuration_.fallbackManifestJSON);
}

bool ModelDownloadManager::areModelsDownloaded() const {
    if (isChosenModelInstalled()) return true;
    if (configuration_.fallbackManifestJSON.empty()) return false;
    const std::string key = releaseKey(configuration_);
    const bool unavailable = unavailableChosenReleases().withLock([&](auto& releases) { return releases.contains(key); });
    return unavailable && isStamped(configuration_.modelsDirectory, configuration_.fallbackManifestJSON);
}

std::optional<std::string> ModelDownloadManager::chosenModelProblem() const {
    if (isChosenModelInstalled()) return std::nullopt;
    if (configuration_.hubSource) return model::hubInstallFailure(*configuration_.hubSource);
    const std::string key = releaseKey(configuration_);
    return unavailableChosenReleases().withLock([&](auto& releases) -> std::optional<std::string> {
        auto found = releases.find(key);
        if (found == releases.end()) return std::nullopt;
        return found->second;
    });
}

void ModelDownloadManager::setStateChangeHandler(StateChangeHandler handler) {
    CORVALINE_ASSERT_MAIN_THREAD();
    handler_ = std::move(handler);
}

void ModelDownloadManager::apply(const DownloadState& state) {
    if (holdsCompletion_ && state.is<DownloadState::Completed>()) return;
    state_ = state;
    if (auto handler = handler_) handler(state);
}

Async<void> ModelDownloadManager::downloadModels() { return run(false); }

Async<void> ModelDownloadManager::repairModels() { return run(true); }

Async<void> ModelDownloadManager::run(bool repair) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto keepAlive = weak_from_this().lock();
    // A chosen release is fetched with the release that serves whenever it cannot, that one first.
    if (!configuration_.fallbackManifestJSON.empty()) {
        const ModelCacheConfiguration fallback{.modelsDirectory = configuration_.modelsDirectory,
                                               .manifestJSON = configuration_.fallbackManifestJSON};
        if (!isStamped(fallback.modelsDirectory, fallback.manifestJSON)) co_await runRelease(fallback, false);
    }
    std::optional<ModelDownloadError> failure;
    try {
        if (configuration_.hubSource) {
            co_await runHubRelease(repair);
        } else {
            co_await runRelease(configuration_, repair);
        }
        unavailableChosenReleases().withLock([&](auto& releases) { releases.erase(releaseKey(configuration_)); });
        co_return;
    } catch (const ModelDownloadError& error) {
        failure = error;
    }
    // A chosen release that cannot be had leaves its fallback to serve, which was just made sure
    // of: the work ends there, and says why on standard error.
    if (failure->isCancelled() || configuration_.fallbackManifestJSON.empty() ||
        !isStamped(configuration_.modelsDirectory, configuration_.fallbackManifestJSON)) {
        throw *failure;
    }
    const auto* failed = std::get_if<ModelDownloadError::Failed>(&failure->value());
    const std::string why = failed ? failed->message : failure->localizedDescription();
    unavailableChosenReleases().withLock([&](auto& releases) { releases[releaseKey(configuration_)] = why; });
    ModelCacheConfiguration::reportModelProblem(failure->localizedDescription() + ". The embedded model serves meanwhile.");
    // The work is done: the models count as downloaded, the embedded one serving.
    apply(DownloadState::completed());
}

Async<void> ModelDownloadManager::runRelease(ModelCacheConfiguration configuration, bool repair) {
    if (isCurrentTaskCancelled()) {
        apply(DownloadState::cancelled());
        throw ModelDownloadError::cancelled();
    }
    // One download per release directory: a manager over the same cache joins the one in flight.
    std::string key = configuration.modelsDirectory + "\n" + configuration.manifestJSON;
    auto& jobs = Job::registry();
    std::shared_ptr<Job> job;
    if (auto found = jobs.find(key); found != jobs.end()) job = found->second.lock();
    if (!job || job->finished) {
        job = std::make_shared<Job>(key, configuration, options_, repair);
        jobs[key] = job;
        auto body = [job]() -> Async<void> {
            std::optional<ModelDownloadError> error = co_await job->work();
            if (!error) {
                job->end(nullptr, DownloadState::completed());
            } else if (error->isCancelled()) {
                job->end(std::make_exception_ptr(*error), DownloadState::cancelled());
            } else {
                job->end(std::make_exception_ptr(*error), DownloadState::failed());
            }
        };
        job->task = Task<void>::start(body);
    } else if (job->reportedOnce) {
        apply(DownloadState::progress(job->progress));
    }
    const uint64_t waiter = job->nextWaiter++;
    auto slot = std::make_shared<WaiterSlot>();
    job->waiters[waiter] = slot;
    job->subscribers.push_back(weak_from_this());

    std::weak_ptr<Job> weakJob = job;
    std::weak_ptr<ModelDownloadManager> weakSelf = weak_from_this();
    auto onCancel = [slot, weakJob, weakSelf, waiter] {
        slot->resume(std::make_exception_ptr(ModelDownloadError::cancelled()));
        mainExecutor().post([weakJob, weakSelf, waiter] {
            if (auto job = weakJob.lock()) job->leave(waiter, weakSelf);
        });
    };
    std::exception_ptr outcome = co_await withTaskCancellationHandler(awaitJob(slot), onCancel);
    if (isCurrentTaskCancelled() && !job->finished) {
        // This manager left a download others may still wait for: it hears no more of it.
        job->unsubscribe(weakSelf);
        apply(DownloadState::cancelled());
    }
    if (outcome) std::rethrow_exception(outcome);
}

}  // namespace corvaline

namespace corvaline::ModelDownloadManagerRecords {

DownloadState DownloadState::progress(DownloadProgress progress) { return {Progress{std::move(progress)}}; }

DownloadState DownloadState::idle() { return {Idle{}}; }

DownloadState DownloadState::completed() { return {Completed{}}; }

DownloadState DownloadState::cancelled() { return {Cancelled{}}; }

DownloadState DownloadState::failed() { return {Failed{}}; }

}  // namespace corvaline::ModelDownloadManagerRecords
