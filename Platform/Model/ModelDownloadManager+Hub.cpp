#include "Platform/Model/ModelDownloadManager.h"

#include "Platform/Core/Concurrency/CancellationError.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Model/Internal/HubModelRelease.h"
#include "Platform/Model/ModelReleaseStore.h"
#include "Platform/Network/NetworkSession.h"

namespace corvaline {

namespace {

using DownloadPhase = ModelDownloadManager::DownloadPhase;
using DownloadProgress = ModelDownloadManager::DownloadProgress;
using DownloadState = ModelDownloadManager::DownloadState;

// Keeps the completion of the files' download back for as long as it lives.
struct CompletionHold {
    explicit CompletionHold(bool& flag) : flag(flag) { flag = true; }
    ~CompletionHold() { flag = false; }
    CompletionHold(const CompletionHold&) = delete;
    CompletionHold& operator=(const CompletionHold&) = delete;
    bool& flag;
};

Async<std::optional<std::string>> prepareOnQueue(std::shared_ptr<SerialQueue> queue, std::string modelsDirectory,
                                                 ModelReleaseManifest release, bool recheck) {
    auto body = [&](Continuation<std::optional<std::string>> continuation) {
        queue->async([continuation, modelsDirectory, release, recheck] {
            continuation.resume(model::prepareHubModel(modelsDirectory, release, recheck));
        });
    };
    co_return co_await withContinuation<std::optional<std::string>>(body);
}

}  // namespace

Async<void> ModelDownloadManager::runHubRelease(bool repair) {
    auto keepAlive = weak_from_this().lock();
    const ModelHubSource source = *configuration_.hubSource;
    const std::string modelName = source.repository();
    const int64_t attempts = options_.maximumAttempts;
    auto fail = [&](const std::string& message) {
        model::recordHubInstallFailure(source, message);
        apply(DownloadState::failed());
        return ModelDownloadError::failed(modelName, message);
    };
    auto cancelled = [&] {
        apply(DownloadState::cancelled());
        return ModelDownloadError::cancelled();
    };

    std::string releaseJSON = configuration_.manifestJSON.empty()
                                  ? model::knownHubManifestJSON(configuration_.modelsDirectory, source).value_or("")
                                  : configuration_.manifestJSON;
    std::optional<ModelReleaseManifest> release = ModelReleaseManifest::decode(releaseJSON);
    const bool filesStamped = release && ModelReleaseStore(configuration_.modelsDirectory, *release).hasVerifiedStamp();
    if (!filesStamped || repair) {
        // Asks the hub first, so that a model it does not have or refuses fails at once, with
        // the hub's reason, rather than after every attempt of a download.
        apply(DownloadState::progress(DownloadProgress{.phase = DownloadPhase::resolvingManifest,
                                                       .statusText = "Finding " + modelName,
                                                       .attempt = 1,
                                                       .maxAttempts = attempts}));
        std::optional<std::string> failure;
        try {
            if (source.pins().empty()) {
                model::HubResolution resolution =
                    co_await model::resolveHubRelease(source, configuration_.modelsDirectory, *NetworkSession::shared());
                if (resolution.manifestJSON) {
                    releaseJSON = *resolution.manifestJSON;
                    release = ModelReleaseManifest::decode(releaseJSON);
                } else {
                    failure = resolution.failure;
                }
            } else if (release) {
                const std::string weights = release->files().back().url;
                failure = co_await model::hubFileRefusal(source, weights, *NetworkSession::shared());
            }
        } catch (const CancellationError&) {
            throw cancelled();
        }
        if (isCurrentTaskCancelled()) throw cancelled();
        if (failure) throw fail(*failure);
        if (!release) throw fail("the hub's release of it is invalid");
    }

    {
        CompletionHold hold(holdsCompletion_);
        ModelCacheConfiguration files{.modelsDirectory = configuration_.modelsDirectory,
                                      .manifestJSON = releaseJSON};
        std::optional<ModelDownloadError> failure;
        try {
            co_await runRelease(std::move(files), repair);
        } catch (const ModelDownloadError& error) {
            failure = error;
        }
        // Named as the person named it, not by its directory in the cache.
        if (const auto* failed = failure ? std::get_if<ModelDownloadError::Failed>(&failure->value()) : nullptr) {
            model::recordHubInstallFailure(source, failed->message);
            throw ModelDownloadError::failed(modelName, failed->message);
        }
        if (failure) throw *failure;
    }

    // Made into the runtime's model once for each verified release, off the main thread.
    DownloadProgress preparing = state_.is<DownloadState::Progress>() ? state_.as<DownloadState::Progress>()->progress
                                                                      : DownloadProgress{.attempt = 1, .maxAttempts = attempts};
    preparing.phase = DownloadPhase::verifying;
    preparing.statusText = "Preparing " + modelName + " for use";
    preparing.currentFileName.reset();
    preparing.bytesPerSecond.reset();
    preparing.estimatedRemainingSeconds.reset();
    apply(DownloadState::progress(preparing));
    auto queue = std::make_shared<SerialQueue>("com.corvaline.model-preparation");
    const std::optional<std::string> failure = co_await prepareOnQueue(queue, configuration_.modelsDirectory, *release, repair);
    if (failure) throw fail(*failure);
    model::recordHubInstallFailure(source, std::nullopt);
    preparing.statusText = "Verified";
    apply(DownloadState::progress(preparing));
    apply(DownloadState::completed());
}

}  // namespace corvaline
