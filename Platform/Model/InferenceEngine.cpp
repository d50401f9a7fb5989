#include "Platform/Model/InferenceEngine.h"

#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Model/Internal/FallbackInferenceBackend.h"
#include "Platform/Model/ModelCacheConfiguration.h"

namespace corvaline {

std::string_view name(InferenceExecutionStatus status) {
    switch (status) {
        case InferenceExecutionStatus::completed: return "completed";
        case InferenceExecutionStatus::notGenerated: return "notGenerated";
        case InferenceExecutionStatus::cancelled: return "cancelled";
        case InferenceExecutionStatus::failed: return "failed";
    }
    return "failed";
}

std::string_view name(InferenceMicroPrewarmResult result) {
    switch (result) {
        case InferenceMicroPrewarmResult::prewarmed: return "prewarmed";
        case InferenceMicroPrewarmResult::notLoaded: return "notLoaded";
        case InferenceMicroPrewarmResult::notIdleLongEnough: return "notIdleLongEnough";
        case InferenceMicroPrewarmResult::busy: return "busy";
        case InferenceMicroPrewarmResult::cancelled: return "cancelled";
    }
    return "cancelled";
}

namespace {

InferenceExecutionResult failedResult(std::string_view reason) {
    return InferenceExecutionResult{.status = InferenceExecutionStatus::failed, .reason = std::string(reason)};
}

// One execution, shared by the awaiting task, its cancellation handler and the worker.
struct Execution {
    enum class Phase { scheduled,
                       waiting,
                       finished };

    InferenceExecutionRequest request;
    InferenceEngine::ProgressHandler onProgress;
    int64_t budget = 1;
    std::atomic<bool> stopRequested{false};

    Mutex mutex;
    Phase phase GUARDED_BY(mutex) = Phase::scheduled;
    bool woken GUARDED_BY(mutex) = false;
    std::optional<Continuation<InferenceExecutionResult>> continuation GUARDED_BY(mutex);

    // Worker only.
    std::unique_ptr<InferenceBackendGeneration> generation;
    bool begun = false;
    std::string text;
    std::vector<InferenceVisibleTokenFact> facts;
};

float mean(const std::vector<float>& values) {
    double sum = 0;
    for (float value : values) sum += value;
    return static_cast<float>(sum / static_cast<double>(values.size()));
}

// The facts of exactly the tokens chosen so far; a finished run names why it ended.
InferenceTokenDistributionFacts distributionFacts(const Execution& execution,
                                                  std::optional<InferenceGenerationTermination> termination) {
    std::vector<float> probabilities, logProbabilities, entropies, margins, healingMasses, domainProbabilities;
    int64_t constrained = 0;
    for (const InferenceVisibleTokenFact& fact : execution.facts) {
        if (fact.rawValidVocabularyTokenProbability) probabilities.push_back(*fact.rawValidVocabularyTokenProbability);
        if (fact.rawValidVocabularyTokenLogProbability) logProbabilities.push_back(*fact.rawValidVocabularyTokenLogProbability);
        if (fact.rawValidVocabularyEntropyNats) entropies.push_back(*fact.rawValidVocabularyEntropyNats);
        if (fact.rawValidVocabularyTop1ToTop2LogitMargin) margins.push_back(*fact.rawValidVocabularyTop1ToTop2LogitMargin);
        if (fact.healingCompatibleRawProbabilityMass) healingMasses.push_back(*fact.healingCompatibleRawProbabilityMass);
        if (fact.selectionDomainTokenProbability) domainProbabilities.push_back(*fact.selectionDomainTokenProbability);
        if (fact.selectionWasConstrainedByTokenHealing) ++constrained;
    }
    auto meanOf = [](const std::vector<float>& values) -> std::optional<float> {
        if (values.empty()) return std::nullopt;
        return mean(values);
    };
    // The pivot is the first token: the one the continuation turns on.
    const InferenceVisibleTokenFact* pivot = execution.facts.empty() ? nullptr : &execution.facts.front();
    const auto count = static_cast<int64_t>(execution.facts.size());
    InferenceTokenDistributionFacts::Fields fields{
        .selectionMethod = InferenceTokenSelectionMethod::deterministicArgmax,
        .rawValidVocabularyMeanTokenProbability = meanOf(probabilities),
        .rawValidVocabularyMeanTokenLogProbability = meanOf(logProbabilities),
        .rawValidVocabularyPivotTokenProbability = pivot ? pivot->rawValidVocabularyTokenProbability : std::nullopt,
        .rawValidVocabularyMinimumTokenProbability =
            probabilities.empty() ? std::nullopt
                                  : std::optional<float>(*std::min_element(probabilities.begin(), probabilities.end())),
        .rawValidVocabularyMeanEntropyNats = meanOf(entropies),
        .rawValidVocabularyPivotEntropyNats = pivot ? pivot->rawValidVocabularyEntropyNats : std::nullopt,
        .rawValidVocabularyMaximumEntropyNats =
            entropies.empty() ? std::nullopt : std::optional<float>(*std::max_element(entropies.begin(), entropies.end())),
        .rawValidVocabularyMaximumSelectedTokenRank = count > 0 ? std::optional<int64_t>(1) : std::nullopt,
        .rawValidVocabularyMeanTop1ToTop2LogitMargin = meanOf(margins),
        .rawValidVocabularyPivotTop1ToTop2LogitMargin = pivot ? pivot->rawValidVocabularyTop1ToTop2LogitMargin : std::nullopt,
        .healingCompatibleMeanRawProbabilityMass = meanOf(healingMasses),
        .healingCompatiblePivotRawProbabilityMass = pivot ? pivot->healingCompatibleRawProbabilityMass : std::nullopt,
        .selectionDomainMeanTokenProbability = meanOf(domainProbabilities),
        .generatedTokenCount = count,
        .healingVisibleConstrainedTokenCount = constrained,
        .sampledTokenCount = count,
        .requestedVisibleTokenBudget = execution.budget,
        .generationTermination = termination,
        .visibleTokenFacts = execution.facts,
    };
    return InferenceTokenDistributionFacts(std::move(fields));
}

InferenceVisibleTokenFact visibleFact(const InferenceBackendToken& token, int64_t index, size_t offset) {
    InferenceVisibleTokenFact fact{
        .sampledTokenIndex = index,
        .text = token.text,
        .utf8Offset = static_cast<int64_t>(offset),
        .utf8Length = static_cast<int64_t>(token.text.size()),
        .rawValidVocabularyTokenProbability = token.probability,
        .rawValidVocabularyEntropyNats = token.entropyNats ? token.entropyNats : token.candidateEntropyNats,
        .rawValidVocabularySelectedTokenRank = 1,
        .rawValidVocabularySelectedToTopLogitDelta = 0.0f,
        .rawValidVocabularyTop1ToTop2LogitMargin = token.top1ToTop2LogitMargin,
        .healingCompatibleRawProbabilityMass = token.healingCompatibleProbabilityMass,
        .selectionDomainTokenProbability = token.candidateProbability,
        .selectionDomainEntropyNats = token.candidateEntropyNats,
        .selectionWasConstrainedByTokenHealing = token.constrainedByTokenHealing,
        .modelOutputVocabularySize = token.vocabularySize,
    };
    if (token.probability && *token.probability > 0) fact.rawValidVocabularyTokenLogProbability = std::log(*token.probability);
    if (token.candidateProbability && *token.candidateProbability > 0) {
        fact.selectionDomainTokenLogProbability = std::log(*token.candidateProbability);
    }
    return fact;
}

}  // namespace

struct InferenceEngine::Core : std::enable_shared_from_this<InferenceEngine::Core> {
    Core(std::shared_ptr<InferenceBackend> backend, Options options)
        : backend(std::move(backend)),
          delayBeforeEachToken(options.delayBeforeEachToken),
          queue(options.workerExecutor ? std::make_unique<SerialQueue>("com.corvaline.inference-engine", *options.workerExecutor)
                                       : std::make_unique<SerialQueue>("com.corvaline.inference-engine")) {}

    std::shared_ptr<InferenceBackend> backend;
    std::chrono::nanoseconds delayBeforeEachToken;
    std::unique_ptr<SerialQueue> queue;
    // Moves on every prewarm cancellation; a prewarm runs only under the value it started with.
    std::atomic<uint64_t> prewarmGeneration{0};

    // Worker only.
    bool modelLoaded = false;
    std::optional<ModelReleaseDescriptor> descriptor;
    // Runs begun and not finished; a switch to the chosen model waits until there are none.
    int64_t generationsInFlight = 0;
    // Whether the backend's idle work is posted.
    bool idleWorkPosted = false;
    // Any thread: runs asked for and not begun yet (the backend's idle work waits for them).
    std::atomic<int64_t> runsWaiting{0};
    std::vector<Continuation<std::optional<ModelReleaseDescriptor>>> pendingSwitches;

    ~Core() {
        for (auto& waiting : pendingSwitches) waiting.resume(std::nullopt);
    }

    void post(Executor::Job job) { queue->async(std::move(job)); }

    void schedule(const std::shared_ptr<Execution>& execution, bool delayed) {
        auto self = shared_from_this();
        auto job = [self, execution] { self->step(execution); };
        if (delayed && delayBeforeEachToken.count() > 0) {
            queue->asyncAfter(delayBeforeEachToken, std::move(job));
        } else {
            queue->async(std::move(job));
        }
    }

    // From any thread: a waiting run is asked again.
    void wake(const std::shared_ptr<Execution>& execution) {
        {
            MutexLock lock(execution->mutex);
            execution->woken = true;
            if (execution->phase != Execution::Phase::waiting) return;
            execution->phase = Execution::Phase::scheduled;
            execution->woken = false;
        }
        schedule(execution, false);
    }

    InferenceBackendLoadResult load() {
        if (modelLoaded && descriptor) return InferenceBackendLoadResult{.descriptor = descriptor};
        InferenceBackendLoadResult result;
        try {
            result = backend->load();
        } catch (const std::exception& error) {
            result = InferenceBackendLoadResult{.failureDescription = std::string("The model could not be loaded: ") + error.what()};
        } catch (...) {
            result = InferenceBackendLoadResult{.failureDescription = "The model could not be loaded"};
        }
        if (!result.descriptor && !result.failureDescription) result.failureDescription = "The model could not be loaded";
        modelLoaded = result.descriptor.has_value();
        descriptor = result.descriptor;
        return result;
    }

    void unload() {
        if (!modelLoaded) return;
        backend->unload();
        modelLoaded = false;
        descriptor.reset();
        // Nothing is left to switch: the next load chooses.
        switchIfIdle();
    }

    // A switch waits for the runs in flight: a run finishes on the model it began on.
    void requestSwitch(Continuation<std::optional<ModelReleaseDescriptor>> continuation) {
        pendingSwitches.push_back(std::move(continuation));
        switchIfIdle();
    }

    // Between two runs: the waiting switches are done, each told the model that serves now.
    // Unloaded, there is nothing to wait for.
    void switchIfIdle() {
        if (pendingSwitches.empty() || (modelLoaded && generationsInFlight > 0)) return;
        if (modelLoaded) {
            std::optional<InferenceBackendLoadResult> result;
            try {
                result = backend->switchToChosen();
            } catch (...) {
                // The backend keeps what it served.
            }
            if (result && result->descriptor) descriptor = result->descriptor;
        }
        auto waiting = std::exchange(pendingSwitches, {});
        for (auto& continuation : waiting) continuation.resume(modelLoaded ? descriptor : std::nullopt);
    }

    void finish(const std::shared_ptr<Execution>& execution, InferenceExecutionStatus status,
                std::optional<std::string> reason, std::optional<InferenceGenerationTermination> termination) {
        std::optional<Continuation<InferenceExecutionResult>> continuation;
        {
            MutexLock lock(execution->mutex);
            if (execution->phase == Execution::Phase::finished) return;
            execution->phase = Execution::Phase::finished;
            continuation = std::move(execution->continuation);
            execution->continuation.reset();
        }
        const bool ended = execution->generation != nullptr;
        if (!execution->begun) runsWaiting.fetch_sub(1);
        if (ended) {
            try {
                execution->generation->finish(status);
            } catch (...) {
            }
            execution->generation.reset();
            --generationsInFlight;
        }
        InferenceExecutionResult result{.status = status, .reason = std::move(reason)};
        if (execution->begun) {
            result.facts = distributionFacts(*execution, termination);
            if (status != InferenceExecutionStatus::failed || !execution->text.empty()) result.text = execution->text;
        }
        if (status == InferenceExecutionStatus::completed && execution->text.empty()) {
            result.status = InferenceExecutionStatus::notGenerated;
            result.reason = std::string(InferenceExecutionReason::emptyGeneration);
        }
        if (continuation) continuation->resume(std::move(result));
        if (ended) switchIfIdle();
        if (ended) postIdleWork();
    }

    // The backend works a piece at a time while no run is in flight or waiting: a run asked for
    // waits at most for the piece in hand.
    void postIdleWork() {
        if (idleWorkPosted) return;
        idleWorkPosted = true;
        std::weak_ptr<Core> weakSelf = weak_from_this();
        post([weakSelf] {
            auto self = weakSelf.lock();
            if (!self) return;
            self->idleWorkPosted = false;
            if (!self->modelLoaded || self->generationsInFlight > 0 || self->runsWaiting.load() > 0 || !self->pendingSwitches.empty()) return;
            bool more = false;
            try {
                more = self->backend->workWhileIdle();
            } catch (...) {
            }
            if (more) self->postIdleWork();
        });
    }

    void step(const std::shared_ptr<Execution>& execution) {
        {
            MutexLock lock(execution->mutex);
            if (execution->phase != Execution::Phase::scheduled) return;
            execution->woken = false;
        }
        if (execution->stopRequested.load()) {
            finish(execution, InferenceExecutionStatus::cancelled, std::nullopt,
                   InferenceGenerationTermination::producerCancelled);
            return;
        }
        if (!execution->begun) {
            if (!modelLoaded) {
                finish(execution, InferenceExecutionStatus::failed, std::string(InferenceExecutionReason::modelNotLoaded),
                       std::nullopt);
                return;
            }
            execution->begun = true;
            runsWaiting.fetch_sub(1);
            try {
                execution->generation = backend->beginGeneration(execution->request);
            } catch (...) {
                execution->generation.reset();
            }
            if (!execution->generation) {
                finish(execution, InferenceExecutionStatus::failed, std::string(InferenceExecutionReason::backendFailure),
                       std::nullopt);
                return;
            }
            ++generationsInFlight;
        }
        if (!modelLoaded) {
            finish(execution, InferenceExecutionStatus::failed, std::string(InferenceExecutionReason::modelUnloaded),
                   std::nullopt);
            return;
        }
        if (static_cast<int64_t>(execution->facts.size()) >= execution->budget) {
            finish(execution, InferenceExecutionStatus::completed, std::nullopt,
                   InferenceGenerationTermination::visibleTokenBudget);
            return;
        }

        std::weak_ptr<Core> weakSelf = weak_from_this();
        std::weak_ptr<Execution> weakExecution = execution;
        auto wakeUp = [weakSelf, weakExecution] {
            auto self = weakSelf.lock();
            auto target = weakExecution.lock();
            if (self && target) self->wake(target);
        };
        std::optional<InferenceBackendStep> next;
        try {
            next = execution->generation->next(wakeUp);
        } catch (...) {
            finish(execution, InferenceExecutionStatus::failed, std::string(InferenceExecutionReason::backendFailure),
                   std::nullopt);
            return;
        }
        if (!next) {
            bool again = false;
            {
                MutexLock lock(execution->mutex);
                if (execution->phase != Execution::Phase::scheduled) return;
                if (execution->woken || execution->stopRequested.load()) {
                    execution->woken = false;
                    again = true;
                } else {
                    execution->phase = Execution::Phase::waiting;
                }
            }
            if (again) schedule(execution, false);
            return;
        }
        if (const auto* end = std::get_if<InferenceBackendEnd>(&next->value)) {
            finish(execution, end->status, end->reason, end->termination);
            return;
        }
        const auto& token = std::get<InferenceBackendToken>(next->value);
        if (token.text.empty()) {
            // A token without text proves nothing; the run has nothing more to say.
            finish(execution, InferenceExecutionStatus::completed, std::nullopt, InferenceGenerationTermination::stopToken);
            return;
        }
        const auto index = static_cast<int64_t>(execution->facts.size());
        execution->facts.push_back(visibleFact(token, index, execution->text.size()));
        execution->text += token.text;
        if (execution->onProgress) {
            const InferenceProvenPrefixProgress progress{
                .generatedPrefix = execution->text,
                .sampledTokenCount = index + 1,
                .facts = distributionFacts(*execution, std::nullopt),
            };
            execution->onProgress(progress);
        }
        schedule(execution, true);
    }

    // Any thread: the awaiting task was cancelled.
    void requestStop(const std::shared_ptr<Execution>& execution) {
        execution->stopRequested.store(true);
        wake(execution);
    }
};

namespace {

Async<InferenceExecutionResult> awaitExecution(std::shared_ptr<InferenceEngine::Core> core,
                                               std::shared_ptr<Execution> execution) {
    auto body = [&core, &execution](Continuation<InferenceExecutionResult> continuation) {
        {
            MutexLock lock(execution->mutex);
            execution->continuation = continuation;
        }
        core->runsWaiting.fetch_add(1);
        core->schedule(execution, false);
    };
    co_return co_await withContinuation<InferenceExecutionResult>(body);
}

template <class T, class Work>
Async<T> onWorker(std::shared_ptr<InferenceEngine::Core> core, Work work) {
    auto body = [&core, &work](Continuation<T> continuation) {
        auto job = [core, work, continuation] { continuation.resume(work(*core)); };
        core->post(std::move(job));
    };
    co_return co_await withContinuation<T>(body);
}

std::shared_ptr<InferenceEngine>& sharedSlot() {
    static std::shared_ptr<InferenceEngine> engine;
    return engine;
}

}  // namespace

InferenceEngine::InferenceEngine(Private, std::shared_ptr<InferenceBackend> backend, Options options)
    : core_(std::make_shared<Core>(std::move(backend), options)), lastActivityUptime_(Clock::uptimeNanoseconds()) {}

InferenceEngine::~InferenceEngine() = default;

std::shared_ptr<InferenceEngine> InferenceEngine::make(std::shared_ptr<InferenceBackend> backend, Options options) {
    return std::make_shared<InferenceEngine>(Private{}, std::move(backend), options);
}

std::shared_ptr<InferenceEngine> InferenceEngine::make(std::shared_ptr<InferenceBackend> backend) {
    return make(std::move(backend), Options{});
}

std::shared_ptr<InferenceEngine> InferenceEngine::shared() {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto& engine = sharedSlot();
    if (!engine) engine = make(model::backendFor(ModelCacheConfiguration::standard()));
    return engine;
}

std::shared_ptr<InferenceEngine> InferenceEngine::replaceSharedForTesting(std::shared_ptr<InferenceEngine> engine) {
    CORVALINE_ASSERT_MAIN_THREAD();
    return std::exchange(sharedSlot(), std::move(engine));
}

Async<void> InferenceEngine::load() {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto keepAlive = shared_from_this();
    auto work = [](Core& core) { return core.load(); };
    InferenceBackendLoadResult result = co_await onWorker<InferenceBackendLoadResult>(core_, work);
    loaded_ = result.descriptor.has_value();
    descriptor_ = result.descriptor;
    lastLoadFailure_ = loaded_ ? std::nullopt : result.failureDescription;
    lastActivityUptime_ = Clock::uptimeNanoseconds();
}

Async<bool> InferenceEngine::ready() { co_return loaded_; }

Async<std::optional<ModelReleaseDescriptor>> InferenceEngine::loadedModelReleaseDescriptor() { co_return descriptor_; }

Async<std::optional<std::string>> InferenceEngine::lastLoadFailureDescription() { co_return lastLoadFailure_; }

Async<void> InferenceEngine::unload() {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto keepAlive = shared_from_this();
    loaded_ = false;
    descriptor_.reset();
    auto work = [](Core& core) {
        core.unload();
        return true;
    };
    co_await onWorker<bool>(core_, work);
}

Async<void> InferenceEngine::switchToChosenModel() {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!loaded_) co_return;
    auto keepAlive = shared_from_this();
    auto core = core_;
    auto body = [&core](Continuation<std::optional<ModelReleaseDescriptor>> continuation) {
        core->post([core, continuation] { core->requestSwitch(continuation); });
    };
    const std::optional<ModelReleaseDescriptor> serving =
        co_await withContinuation<std::optional<ModelReleaseDescriptor>>(body);
    // Unloaded meanwhile (a pause): the next load chooses, and names what it loaded.
    if (loaded_ && serving) descriptor_ = serving;
}

Async<InferenceExecutionResult> InferenceEngine::executeRaw(InferenceExecutionRequest request,
                                                            ProgressHandler onProvenPrefix) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (request.learnsFromPrompt) co_return failedResult(InferenceExecutionReason::learningRefused);
    if (!loaded_) co_return failedResult(InferenceExecutionReason::modelNotLoaded);
    if (isCurrentTaskCancelled()) co_return InferenceExecutionResult{.status = InferenceExecutionStatus::cancelled};

    auto keepAlive = shared_from_this();
    auto execution = std::make_shared<Execution>();
    execution->budget = std::max<int64_t>(request.maximumTokenCount, 1);
    execution->request = std::move(request);
    execution->onProgress = std::move(onProvenPrefix);

    ++runningExecutions_;
    auto core = core_;
    auto onCancel = [core, execution] { core->requestStop(execution); };
    InferenceExecutionResult result = co_await withTaskCancellationHandler(awaitExecution(core, execution), onCancel);
    --runningExecutions_;
    lastActivityUptime_ = Clock::uptimeNanoseconds();
    co_return result;
}

void InferenceEngine::requestCacheInvalidation(std::optional<InferenceExecutionCancellationID> cancellationID) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto core = core_;
    core->post([core, cancellationID] { core->backend->invalidateCache(cancellationID); });
}

void InferenceEngine::requestCachePreservation(InferenceExecutionCancellationID cancellationID) {
    CORVALINE_ASSERT_MAIN_THREAD();
    auto core = core_;
    core->post([core, cancellationID] { core->backend->preserveCache(cancellationID); });
}

Async<InferenceMicroPrewarmResult> InferenceEngine::microPrewarmIfProlongedIdle(double minimumIdleDurationSeconds) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!loaded_) co_return InferenceMicroPrewarmResult::notLoaded;
    if (runningExecutions_ > 0 || prewarming_) co_return InferenceMicroPrewarmResult::busy;
    const uint64_t now = Clock::uptimeNanoseconds();
    const double idleSeconds = static_cast<double>(now - std::min(now, lastActivityUptime_)) / 1e9;
    if (!(idleSeconds >= minimumIdleDurationSeconds)) co_return InferenceMicroPrewarmResult::notIdleLongEnough;
    if (isCurrentTaskCancelled()) co_return InferenceMicroPrewarmResult::cancelled;

    auto keepAlive = shared_from_this();
    auto core = core_;
    const uint64_t generation = core->prewarmGeneration.load();
    prewarming_ = true;
    auto work = [generation](Core& worker) {
        if (worker.prewarmGeneration.load() != generation) return InferenceMicroPrewarmResult::cancelled;
        if (!worker.modelLoaded) return InferenceMicroPrewarmResult::notLoaded;
        try {
            worker.backend->prewarm();
        } catch (...) {
        }
        return InferenceMicroPrewarmResult::prewarmed;
    };
    auto onCancel = [core] { core->prewarmGeneration.fetch_add(1); };
    InferenceMicroPrewarmResult result =
        co_await withTaskCancellationHandler(onWorker<InferenceMicroPrewarmResult>(core, work), onCancel);
    prewarming_ = false;
    if (result == InferenceMicroPrewarmResult::prewarmed) lastActivityUptime_ = Clock::uptimeNanoseconds();
    co_return result;
}

void InferenceEngine::cancelMicroPrewarmForInteractiveInput() {
    CORVALINE_ASSERT_MAIN_THREAD();
    core_->prewarmGeneration.fetch_add(1);
}

}  // namespace corvaline
