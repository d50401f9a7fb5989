#include "Platform/Model/ScriptedInferenceBackend.h"

namespace corvaline {

void ScriptedInferenceGate::open() {
    std::vector<std::function<void()>> waiting;
    {
        MutexLock lock(mutex_);
        open_ = true;
        waiting.swap(waiting_);
    }
    for (auto& wake : waiting) wake();
}

bool ScriptedInferenceGate::isOpen() const {
    MutexLock lock(mutex_);
    return open_;
}

bool ScriptedInferenceGate::waitUntilOpen(std::function<void()> wake) {
    {
        MutexLock lock(mutex_);
        if (!open_) {
            waiting_.push_back(std::move(wake));
            return true;
        }
    }
    return false;
}

namespace {

class ScriptedGeneration final : public InferenceBackendGeneration {
public:
    ScriptedGeneration(ScriptedInferenceRun run, std::shared_ptr<ScriptedInferenceBackend::Records> records,
                       std::shared_ptr<Mutex> mutex)
        : run_(std::move(run)), records_(std::move(records)), mutex_(std::move(mutex)) {}

    std::optional<InferenceBackendStep> next(std::function<void()> wake) override {
        if (run_.gate && emitted_ == run_.gateAfterPrefixCount && run_.gate->waitUntilOpen(std::move(wake))) {
            return std::nullopt;
        }
        if (emitted_ < run_.prefixes.size()) {
            const std::string& prefix = run_.prefixes[emitted_];
            const std::string& before = emitted_ == 0 ? empty_ : run_.prefixes[emitted_ - 1];
            ++emitted_;
            if (!prefix.starts_with(before) || prefix.size() == before.size()) {
                return InferenceBackendStep::end(
                    {.status = InferenceExecutionStatus::failed, .reason = std::string("scriptedPrefixDoesNotExtend")});
            }
            return InferenceBackendStep::token({.text = prefix.substr(before.size()),
                                                .probability = 0.5f,
                                                .candidateProbability = 0.5f,
                                                .candidateEntropyNats = 0.7f,
                                                .top1ToTop2LogitMargin = 1.0f});
        }
        return InferenceBackendStep::end({.status = run_.finalStatus, .reason = run_.reason, .termination = run_.termination});
    }

    void finish(InferenceExecutionStatus status) override {
        MutexLock lock(*mutex_);
        records_->finishedRuns.push_back(status);
    }

private:
    ScriptedInferenceRun run_;
    std::shared_ptr<ScriptedInferenceBackend::Records> records_;
    std::shared_ptr<Mutex> mutex_;
    size_t emitted_ = 0;
    const std::string empty_;
};

}  // namespace

std::shared_ptr<ScriptedInferenceBackend> ScriptedInferenceBackend::make() {
    return std::make_shared<ScriptedInferenceBackend>();
}

ModelReleaseDescriptor ScriptedInferenceBackend::scriptedDescriptor() {
    return ModelReleaseDescriptor{
        .name = "scripted", .version = "1", .cacheNamespace = "scripted/1", .identity = "scripted@1"};
}

void ScriptedInferenceBackend::enqueue(ScriptedInferenceRun run) {
    MutexLock lock(*recordsMutex_);
    records_->runs.push_back(std::move(run));
}

void ScriptedInferenceBackend::setAnswers(std::vector<ScriptedInferenceAnswer> answers) {
    MutexLock lock(*recordsMutex_);
    records_->answers = std::move(answers);
}

std::optional<ScriptedInferenceRun> ScriptedInferenceBackend::answerRun(const std::vector<ScriptedInferenceAnswer>& answers,
                                                                        std::string_view prompt) {
    const ScriptedInferenceAnswer* best = nullptr;
    size_t bestTaken = 0;
    for (const auto& answer : answers) {
        if (answer.promptEnding.empty() || answer.answer.empty()) continue;
        // The prompt ends with the ending and the first `taken` bytes of the answer.
        for (size_t taken = 0; taken < answer.answer.size(); ++taken) {
            const std::string expected = answer.promptEnding + answer.answer.substr(0, taken);
            if (!prompt.ends_with(expected)) continue;
            if (!best || answer.promptEnding.size() + taken > best->promptEnding.size() + bestTaken) {
                best = &answer;
                bestTaken = taken;
            }
            break;
        }
    }
    if (!best) return std::nullopt;
    // One token per word, each word after the first carrying its leading white space.
    const std::string rest = best->answer.substr(bestTaken);
    ScriptedInferenceRun run;
    for (size_t at = 0; at < rest.size();) {
        size_t end = at;
        while (end < rest.size() && rest[end] == ' ') ++end;
        while (end < rest.size() && rest[end] != ' ') ++end;
        run.prefixes.push_back(rest.substr(0, end));
        at = end;
    }
    return run;
}

void ScriptedInferenceBackend::setLoadFailure(std::optional<std::string> description) {
    MutexLock lock(*recordsMutex_);
    records_->loadFailure = std::move(description);
}

void ScriptedInferenceBackend::setDescriptor(ModelReleaseDescriptor descriptor) {
    MutexLock lock(*recordsMutex_);
    records_->descriptor = std::move(descriptor);
}

std::vector<InferenceExecutionRequest> ScriptedInferenceBackend::requests() const {
    MutexLock lock(*recordsMutex_);
    return records_->requests;
}

std::vector<InferenceExecutionCancellationID> ScriptedInferenceBackend::preservations() const {
    MutexLock lock(*recordsMutex_);
    return records_->preservations;
}

std::vector<std::optional<InferenceExecutionCancellationID>> ScriptedInferenceBackend::invalidations() const {
    MutexLock lock(*recordsMutex_);
    return records_->invalidations;
}

int64_t ScriptedInferenceBackend::prewarmCount() const {
    MutexLock lock(*recordsMutex_);
    return records_->prewarms;
}

int64_t ScriptedInferenceBackend::loadCount() const {
    MutexLock lock(*recordsMutex_);
    return records_->loads;
}

int64_t ScriptedInferenceBackend::unloadCount() const {
    MutexLock lock(*recordsMutex_);
    return records_->unloads;
}

std::vector<InferenceExecutionStatus> ScriptedInferenceBackend::finishedRuns() const {
    MutexLock lock(*recordsMutex_);
    return records_->finishedRuns;
}

InferenceBackendLoadResult ScriptedInferenceBackend::load() {
    MutexLock lock(*recordsMutex_);
    ++records_->loads;
    if (records_->loadFailure) return InferenceBackendLoadResult{.failureDescription = records_->loadFailure};
    return InferenceBackendLoadResult{.descriptor = records_->descriptor.value_or(scriptedDescriptor())};
}

void ScriptedInferenceBackend::unload() {
    MutexLock lock(*recordsMutex_);
    ++records_->unloads;
}

std::unique_ptr<InferenceBackendGeneration> ScriptedInferenceBackend::beginGeneration(
    const InferenceExecutionRequest& request) {
    ScriptedInferenceRun run;
    {
        MutexLock lock(*recordsMutex_);
        records_->requests.push_back(request);
        if (!records_->runs.empty()) {
            run = std::move(records_->runs.front());
            records_->runs.pop_front();
        } else if (auto answered = answerRun(records_->answers, request.prompt)) {
            run = std::move(*answered);
        }
    }
    return std::make_unique<ScriptedGeneration>(std::move(run), records_, recordsMutex_);
}

void ScriptedInferenceBackend::preserveCache(const InferenceExecutionCancellationID& cancellationID) {
    MutexLock lock(*recordsMutex_);
    records_->preservations.push_back(cancellationID);
}

void ScriptedInferenceBackend::invalidateCache(const std::optional<InferenceExecutionCancellationID>& cancellationID) {
    MutexLock lock(*recordsMutex_);
    records_->invalidations.push_back(cancellationID);
}

void ScriptedInferenceBackend::prewarm() {
    MutexLock lock(*recordsMutex_);
    ++records_->prewarms;
}

}  // namespace corvaline
