#pragma once

// Downloads the local model, or repairs one that is present but did not load, and publishes
// what the model download window shows. While it works it keeps AppState in the model-download
// requirement; once the model files are verified after a recovery it calls the completion the
// orchestrator handed it, exactly once per recovery.
//
//     coordinator->prepareForMissingModel([weak] { ... continue the start road ... });
//     coordinator->startDownload(/*repairExistingCache=*/false, /*authorizeIdentityAccess=*/true);  // "Download Model"
//
// At most one download task runs (activeTask is the only guard); a prepare during a run only
// refreshes the display. The task and the download manager's state handler hold the
// coordinator weakly. Main thread.
//
// The same download installs the chosen model while the embedded one serves
// (installChosenModel): the window shows it when the person opens it, but AppState stays as
// the running system has it, and the end is told to the caller, installed or not.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Platform/Core/CaseVariant.h"
#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Observable.h"
#include "Platform/Model/ModelDownloadManager.h"

namespace corvaline {

class AppState;

// The coordinator's way to the model framework's download manager.
class ModelRecoveryDownloadManaging {
public:
    using DownloadState = ModelDownloadManager::DownloadState;
    using StateChangeHandler = ModelDownloadManager::StateChangeHandler;

    virtual ~ModelRecoveryDownloadManaging() = default;
    virtual DownloadState downloadState() const = 0;
    virtual StateChangeHandler stateChangeHandler() const = 0;
    virtual void setStateChangeHandler(StateChangeHandler handler) = 0;
    // Both throw ModelDownloadError (or what else failed on the way).
    virtual Async<void> downloadModels() = 0;
    virtual Async<void> repairModels() = 0;
    virtual bool areModelsDownloaded() const = 0;
    // The chosen model is installed (areModelsDownloaded() also holds while the embedded model
    // stands in for one that could not be had).
    virtual bool isChosenModelInstalled() const { return areModelsDownloaded(); }
    // The chosen model is not installed, and the embedded one is verified and can serve while
    // downloadModels() installs it.
    virtual bool canServeWhileChosenModelInstalls() const { return false; }
    // Why the chosen model could not be installed in this process.
    virtual std::optional<std::string> chosenModelProblem() const { return std::nullopt; }

    // Over a new manager of the standard model cache.
    static std::shared_ptr<ModelRecoveryDownloadManaging> standard();
    static std::shared_ptr<ModelRecoveryDownloadManaging> over(std::shared_ptr<ModelDownloadManager> manager);
};

class ModelRecoveryCoordinator final : public std::enable_shared_from_this<ModelRecoveryCoordinator> {
public:
    struct Reason {
        struct ModelLoadFailed {
            std::string modelName;
            std::optional<std::string> failureDescription;
            bool operator==(const ModelLoadFailed&) const = default;
        };
        struct MissingModel {
            bool operator==(const MissingModel&) const = default;
        };
        // The embedded model serves while the chosen one installs.
        struct ChosenModelInstall {
            std::string modelName;
            bool operator==(const ChosenModelInstall&) const = default;
        };
        std::variant<ModelLoadFailed, MissingModel, ChosenModelInstall> value;

        static Reason modelLoadFailed(std::string modelName, std::optional<std::string> failureDescription);
        static Reason missingModel();
        static Reason chosenModelInstall(std::string modelName);
        template <class Case>
        bool is() const { return std::holds_alternative<Case>(value); }
        template <class Case>
        const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const Reason&) const = default;
    };

    struct Phase {
        struct Failed {
            std::string message;
            bool operator==(const Failed&) const = default;
        };
        struct Idle {
            bool operator==(const Idle&) const = default;
        };
        struct RepairRequired {
            bool operator==(const RepairRequired&) const = default;
        };
        struct Downloading {
            bool operator==(const Downloading&) const = default;
        };
        struct Completed {
            bool operator==(const Completed&) const = default;
        };
        CaseVariant<Failed, Idle, RepairRequired, Downloading, Completed> value;

        static Phase failed(std::string message);
        static Phase idle();
        static Phase repairRequired();
        static Phase downloading();
        static Phase completed();
        template <class Case>
        bool is() const { return std::holds_alternative<Case>(value); }
        template <class Case>
        const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const Phase&) const = default;
    };

    struct DisplayProgress {
        std::optional<ModelDownloadManager::DownloadPhase> downloadPhase;
        std::string statusText;
        double fraction = 0;
        bool isFractionDeterminate = false;
        std::optional<double> bytesPerSecond;
        std::optional<double> estimatedRemainingSeconds;
        int64_t completedBytes = 0;
        std::optional<int64_t> totalBytes;
        int64_t completedFileCount = 0;
        int64_t totalFileCount = 0;
        std::optional<std::string> currentFileName;
        int64_t attempt = 0;
        int64_t maxAttempts = 0;
        std::optional<std::string> lastErrorDescription;

        static DisplayProgress resting();
        static DisplayProgress starting();
        static DisplayProgress verified();
        static DisplayProgress from(const ModelDownloadManager::DownloadProgress& progress);
        bool operator==(const DisplayProgress&) const = default;
    };

    using AuthorizeBackendIdentityAccess = std::function<Async<void>()>;
    using Completion = std::function<void()>;
    // Absent once the chosen model is installed, else why it is not.
    using InstallEnd = std::function<void(std::optional<std::string> failure)>;

    static constexpr double progressLogThrottleSeconds = 10;

    // The identity authorization of the shared identity store, for the production API.
    static AuthorizeBackendIdentityAccess defaultAuthorizer();

    // Sets the manager's state handler (releasing the one it had).
    static std::shared_ptr<ModelRecoveryCoordinator> make(std::shared_ptr<AppState> appState,
                                                          std::shared_ptr<ModelRecoveryDownloadManaging> downloadManager,
                                                          AuthorizeBackendIdentityAccess authorizeBackendIdentityAccess);

    const ObjectWillChange& objectWillChange() const { return objectWillChange_; }
    const Observable<Reason>& reason() const { return reason_; }
    const Observable<Phase>& phase() const { return phase_; }
    const Observable<DisplayProgress>& progress() const { return progress_; }

    // With the files present the completion runs at once, before this returns.
    void prepareForMissingModel(Completion onRecovered);
    void prepareForModelLoadFailure(std::string modelName, std::optional<std::string> failureDescription,
                                    Completion onRecovered);
    void startDownload(bool repairExistingCache, bool authorizeIdentityAccess);
    // A model that still did not load after its files were repaired: a repair cannot mend what
    // failed (a full disk, a directory where the model writes), so none starts. Ends in `failed`
    // with the load's own reason; the window's retry repairs once more and then calls the
    // completion of the last prepare.
    void reportUnmendedLoadFailure(std::string modelName, std::optional<std::string> failureDescription);
    // The models counted as present here a moment ago, but not where the start road looks for
    // them: ends in `failed`, as a download after which the files are not found does; the
    // window's retry downloads once more and then calls the completion of the last prepare.
    void reportModelsNotFoundAfterRecovery();

    // Starts installing the chosen model while the embedded one serves, unless a download runs
    // already (false). `onEnded` runs at the install's end, and at the end of each retry from
    // the window.
    bool installChosenModel(std::string modelName, InstallEnd onEnded);
    // The chosen model is being installed while the embedded one serves.
    bool isInstallingChosenModel() const;

    bool hasActiveTask() const { return activeTask_.has_value(); }
    bool hasNotifiedRecovery() const { return hasNotifiedRecovery_; }
    void applyDownloadState(const ModelDownloadManager::DownloadState& state);

    // The progress log's line for one report.
    static std::string progressLogLine(const ModelDownloadManager::DownloadProgress& progress);
    // Binary units: "512B", "1.5KB", "2.0MB", "1.25GB".
    static std::string formatBytes(int64_t bytes);

private:
    struct Private {};

public:
    ModelRecoveryCoordinator(Private, std::shared_ptr<AppState> appState,
                             std::shared_ptr<ModelRecoveryDownloadManaging> downloadManager,
                             AuthorizeBackendIdentityAccess authorizeBackendIdentityAccess);

private:
    static Async<void> runDownload(std::weak_ptr<ModelRecoveryCoordinator> weakSelf, bool repairExistingCache,
                                   bool authorizeIdentityAccess);
    void markCompletedAndNotify();
    // The end of an install while the embedded model serves: AppState is left alone.
    void endChosenModelInstall(const ModelRecoveryDownloadManaging& manager, std::optional<std::string> error);
    bool installsChosenModel() const { return reason_.value().is<Reason::ChosenModelInstall>(); }
    void enterInProgressState();
    void logProgressIfNeeded(const ModelDownloadManager::DownloadProgress& progress);

    ObjectWillChange objectWillChange_;
    Observable<Reason> reason_;
    Observable<Phase> phase_;
    Observable<DisplayProgress> progress_;
    std::shared_ptr<ModelRecoveryDownloadManaging> downloadManager_;
    AuthorizeBackendIdentityAccess authorizeBackendIdentityAccess_;
    std::shared_ptr<AppState> appState_;
    std::optional<Task<void>> activeTask_;
    Completion onRecovered_;
    InstallEnd onChosenModelInstallEnded_;
    bool hasNotifiedRecovery_ = false;
    std::optional<Date> lastProgressLogDate_;
    std::optional<std::string> lastProgressLogSignature_;
};
extern template class CaseVariant<
    ModelRecoveryCoordinator::Phase::Failed, ModelRecoveryCoordinator::Phase::Idle,
    ModelRecoveryCoordinator::Phase::RepairRequired, ModelRecoveryCoordinator::Phase::Downloading,
    ModelRecoveryCoordinator::Phase::Completed>;

}  // namespace corvaline
