#include "Platform/Model/PresageInferenceBackend.h"

#include <presage.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Model/ModelReleaseStore.h"

namespace corvaline {

namespace {

// Candidates the model is asked for at each step; the entropy is taken over them.
constexpr int candidateCount = 20;
// Bounds on what the cache holds.
constexpr size_t maximumScopes = 32;
constexpr size_t maximumEvaluationsPerScope = 256;
constexpr size_t rememberedExecutions = 64;

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isSeparator(unsigned char c) { return c < 0x80 && std::ispunct(c); }
bool isWordByte(unsigned char c) { return !isBlank(c) && !isSeparator(c); }

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

int64_t wordCount(std::string_view text) {
    int64_t count = 0;
    bool inWord = false;
    for (unsigned char c : text) {
        if (isBlank(c)) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

// The text from the start of its `words`-th word from the end.
std::string lastWords(const std::string& text, int64_t words) {
    int64_t seen = 0;
    for (size_t i = text.size(); i > 0; --i) {
        const bool startsWord = !isBlank(static_cast<unsigned char>(text[i - 1])) &&
                                (i == 1 || isBlank(static_cast<unsigned char>(text[i - 2])));
        if (startsWord && ++seen == words) return text.substr(i - 1);
    }
    return text;
}

std::string trailingWord(std::string_view text) {
    size_t start = text.size();
    while (start > 0 && isWordByte(static_cast<unsigned char>(text[start - 1]))) --start;
    return std::string(text.substr(start));
}

// Whether a word that follows `text` is written with a space before it.
bool needsLeadingSpace(std::string_view text) {
    if (text.empty()) return false;
    const unsigned char last = static_cast<unsigned char>(text.back());
    if (isBlank(last)) return false;
    static constexpr std::string_view joining = "([{'-/@#$";
    return joining.find(static_cast<char>(last)) == std::string_view::npos;
}

bool isContractionTail(std::string_view word) {
    return word == "s" || word == "t" || word == "ll" || word == "re" || word == "ve" || word == "d" || word == "m";
}

std::string percentEncodedPath(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            result.push_back(static_cast<char>(c));
        } else {
            result.push_back('%');
            result.push_back(hex[c >> 4]);
            result.push_back(hex[c & 0xf]);
        }
    }
    return result;
}

std::string xmlEscaped(std::string_view text) {
    std::string result;
    for (char c : text) {
        switch (c) {
            case '&': result += "&amp;"; break;
            case '<': result += "&lt;"; break;
            case '>': result += "&gt;"; break;
            case '"': result += "&quot;"; break;
            default: result.push_back(c);
        }
    }
    return result;
}

// One n-gram predictor over our database only. Online learning is off and the predictor does
// not learn, so nothing the writer types is ever stored; no user database is named; the
// database is an immutable read-only URI, so the library cannot write to it even by mistake.
std::string configurationXML(const std::string& databasePath) {
    const std::string uri = "file:" + percentEncodedPath(databasePath) + "?mode=ro&immutable=1";
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?>
<Presage>
  <PredictorRegistry><LOGGER>ERROR</LOGGER><PREDICTORS>CorvalineNgramPredictor</PREDICTORS></PredictorRegistry>
  <ContextTracker><LOGGER>ERROR</LOGGER><SLIDING_WINDOW_SIZE>80</SLIDING_WINDOW_SIZE><LOWERCASE_MODE>yes</LOWERCASE_MODE><ONLINE_LEARNING>no</ONLINE_LEARNING></ContextTracker>
  <Selector><LOGGER>ERROR</LOGGER><SUGGESTIONS>)" +
           std::to_string(candidateCount) +
           R"(</SUGGESTIONS><REPEAT_SUGGESTIONS>yes</REPEAT_SUGGESTIONS><GREEDY_SUGGESTION_THRESHOLD>0</GREEDY_SUGGESTION_THRESHOLD></Selector>
  <PredictorActivator><LOGGER>ERROR</LOGGER><PREDICT_TIME>1000</PREDICT_TIME><MAX_PARTIAL_PREDICTION_SIZE>60</MAX_PARTIAL_PREDICTION_SIZE><COMBINATION_POLICY>Meritocracy</COMBINATION_POLICY></PredictorActivator>
  <ProfileManager><LOGGER>ERROR</LOGGER><AUTOPERSIST>false</AUTOPERSIST></ProfileManager>
  <Predictors>
    <CorvalineNgramPredictor>
      <PREDICTOR>SmoothedNgramPredictor</PREDICTOR><LOGGER>ERROR</LOGGER>
      <DBFILENAME>)" +
           xmlEscaped(uri) + R"(</DBFILENAME>
      <DELTAS>0.01 0.1 0.89</DELTAS><LEARN>false</LEARN>
      <DatabaseConnector><LOGGER>ERROR</LOGGER></DatabaseConnector>
    </CorvalineNgramPredictor>
  </Predictors>
</Presage>
)";
}

class PastStream final : public PresageCallback {
public:
    std::string get_past_stream() const override { return past; }
    std::string get_future_stream() const override { return {}; }
    std::string past;
};

struct Candidate {
    std::string word;
    double probability = 0;
};
using Candidates = std::vector<Candidate>;

}  // namespace

struct PresageInferenceBackend::State {
    explicit State(ModelCacheConfiguration configuration) : configuration(std::move(configuration)) {}

    struct Evaluation {
        Candidates candidates;
        std::string owner;
        // Made by a cancelled run that nobody asked to preserve: dropped when the scope is next used.
        bool provisional = false;
    };
    struct ScopeEntry {
        std::string baseContext;
        std::map<std::string, Evaluation> evaluations;
        uint64_t lastUse = 0;
    };
    struct ExecutionRecord {
        std::string scope;
        bool finished = false;
        bool preserved = false;
        bool invalidated = false;
    };

    ModelCacheConfiguration configuration;
    PastStream stream;
    std::unique_ptr<Presage> presage;
    std::atomic<uint64_t> evaluations{0};
    std::map<std::string, ScopeEntry> scopes;
    std::map<std::string, ExecutionRecord> executions;
    std::deque<std::string> executionOrder;
    uint64_t useCounter = 0;

    Candidates predict(const std::string& context) {
        stream.past = context;
        const std::multimap<double, std::string> predictions = presage->predict(std::vector<std::string>{});
        evaluations.fetch_add(1);
        Candidates candidates;
        for (const auto& [probability, word] : predictions) {
            if (probability > 0 && std::isfinite(probability) && !word.empty()) candidates.push_back({word, probability});
        }
        // Highest first; equal scores in word order, so the choice never depends on the library's order.
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.probability != b.probability ? a.probability > b.probability : a.word < b.word;
        });
        return candidates;
    }

    Candidates evaluate(const std::string& scope, const std::string& owner, const std::string& context) {
        ScopeEntry& entry = scopes[scope];
        entry.lastUse = ++useCounter;
        if (auto found = entry.evaluations.find(context); found != entry.evaluations.end()) {
            return found->second.candidates;
        }
        Candidates candidates = predict(context);
        if (entry.evaluations.size() >= maximumEvaluationsPerScope) entry.evaluations.clear();
        entry.evaluations[context] = Evaluation{.candidates = candidates, .owner = owner};
        return candidates;
    }

    void enterScope(const std::string& scope, const std::string& owner, const std::string& baseContext) {
        remember(owner, scope);
        auto found = scopes.find(scope);
        if (found != scopes.end()) {
            ScopeEntry& entry = found->second;
            std::erase_if(entry.evaluations, [](const auto& item) { return item.second.provisional; });
            // A run that does not extend what the scope evaluated last starts it afresh.
            if (!baseContext.starts_with(entry.baseContext)) entry.evaluations.clear();
            if (entry.evaluations.empty()) entry.baseContext = baseContext;
            return;
        }
        if (scopes.size() >= maximumScopes) {
            auto oldest = std::min_element(scopes.begin(), scopes.end(),
                                           [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
            scopes.erase(oldest);
        }
        ScopeEntry& entry = scopes[scope];
        entry.baseContext = baseContext;
        entry.lastUse = ++useCounter;
    }

    void remember(const std::string& owner, const std::string& scope) {
        if (executions.emplace(owner, ExecutionRecord{.scope = scope}).second) {
            executionOrder.push_back(owner);
            if (executionOrder.size() > rememberedExecutions) {
                executions.erase(executionOrder.front());
                executionOrder.pop_front();
            }
        }
    }

    void markOwned(const std::string& owner, bool provisional) {
        auto record = executions.find(owner);
        if (record == executions.end()) return;
        auto scope = scopes.find(record->second.scope);
        if (scope == scopes.end()) return;
        for (auto& [context, evaluation] : scope->second.evaluations) {
            if (evaluation.owner == owner) evaluation.provisional = provisional;
        }
    }

    void dropScopeOf(const std::string& owner) {
        auto record = executions.find(owner);
        if (record != executions.end()) scopes.erase(record->second.scope);
    }

    void finished(const std::string& owner, InferenceExecutionStatus status) {
        auto record = executions.find(owner);
        if (record == executions.end()) return;
        record->second.finished = true;
        if (record->second.invalidated) {
            dropScopeOf(owner);
        } else if (status == InferenceExecutionStatus::cancelled && !record->second.preserved) {
            markOwned(owner, true);
        }
    }
};

namespace {

class PresageGeneration final : public InferenceBackendGeneration {
public:
    PresageGeneration(std::shared_ptr<PresageInferenceBackend::State> state, const InferenceExecutionRequest& request)
        : state_(std::move(state)), scope_(request.cacheScope.value), owner_(request.cancellationID.value) {
        const std::string& suffix = request.requiredPromptSuffix.value_or("");
        if (request.requiredPromptSuffix && !request.prompt.ends_with(suffix)) {
            failure_ = std::string(InferenceExecutionReason::promptSuffixMismatch);
            return;
        }
        const int64_t capacity = std::max<int64_t>(request.promptWordCapacity, 1);
        std::string context = request.prompt;
        if (wordCount(context) > capacity && request.capacityFallbackPrompt) context = *request.capacityFallbackPrompt;
        if (wordCount(context) > capacity) context = lastWords(context, capacity);
        context_ = std::move(context);
        // The writer's own text before the continuation decides its spacing and whether a word is
        // still being typed: without a required suffix that is the prompt's end.
        visibleBefore_ = request.requiredPromptSuffix ? suffix : context_;
        if (!visibleBefore_.empty() && isWordByte(static_cast<unsigned char>(visibleBefore_.back()))) {
            partialWord_ = trailingWord(context_);
        }
        state_->enterScope(scope_, owner_, context_);
    }

    std::optional<InferenceBackendStep> next(std::function<void()>) override {
        if (failure_) return InferenceBackendStep::end({.status = InferenceExecutionStatus::failed, .reason = failure_});
        if (!state_->presage) {
            return InferenceBackendStep::end(
                {.status = InferenceExecutionStatus::failed, .reason = std::string(InferenceExecutionReason::modelUnloaded)});
        }
        if (!partialWord_.empty()) {
            std::optional<InferenceBackendStep> healed = completePartialWord();
            if (healed) return healed;
        }
        return nextWord();
    }

    void finish(InferenceExecutionStatus status) override { state_->finished(owner_, status); }

private:
    // The rest of the word being typed, or nothing when the word is already complete.
    std::optional<InferenceBackendStep> completePartialWord() {
        const std::string partial = std::exchange(partialWord_, std::string());
        const std::string lowered = asciiLowercased(partial);
        Candidates compatible;
        for (Candidate& candidate : state_->evaluate(scope_, owner_, context_)) {
            if (candidate.word.starts_with(lowered)) compatible.push_back(std::move(candidate));
        }
        if (compatible.empty()) {
            return InferenceBackendStep::end({.status = InferenceExecutionStatus::completed,
                                              .termination = InferenceGenerationTermination::stopToken});
        }
        if (compatible.front().word.size() == lowered.size()) return std::nullopt;
        InferenceBackendToken token = tokenFrom(compatible, compatible.front().word.substr(partial.size()));
        token.constrainedByTokenHealing = true;
        double mass = 0;
        for (const Candidate& candidate : compatible) mass += candidate.probability;
        token.healingCompatibleProbabilityMass = static_cast<float>(mass);
        append(token.text);
        return InferenceBackendStep::token(std::move(token));
    }

    std::optional<InferenceBackendStep> nextWord() {
        std::string presageContext = context_;
        // The model sees a finished word only once a blank follows it.
        if (!presageContext.empty() && isWordByte(static_cast<unsigned char>(presageContext.back()))) presageContext += ' ';
        Candidates candidates = state_->evaluate(scope_, owner_, presageContext);
        if (candidates.empty()) {
            return InferenceBackendStep::end({.status = InferenceExecutionStatus::completed,
                                              .termination = InferenceGenerationTermination::stopToken});
        }
        const std::string& word = candidates.front().word;
        if (word.find_first_of("\r\n") != std::string::npos) {
            return InferenceBackendStep::end({.status = InferenceExecutionStatus::completed,
                                              .termination = InferenceGenerationTermination::inlineBoundary});
        }
        // The model keeps text in lower case; the pronoun is the one word it would get wrong every time.
        const std::string written = word == "i" ? std::string("I") : word;
        std::string text;
        if (isContractionTail(word) && !visibleBefore_.empty() &&
            isWordByte(static_cast<unsigned char>(visibleBefore_.back()))) {
            // The database splits "girl's" and "won't" at the apostrophe; the tail joins its word again.
            text = "'" + written;
        } else {
            text = (needsLeadingSpace(visibleBefore_) ? " " : "") + written;
        }
        InferenceBackendToken token = tokenFrom(candidates, std::move(text));
        append(token.text);
        return InferenceBackendStep::token(std::move(token));
    }

    static InferenceBackendToken tokenFrom(const Candidates& candidates, std::string text) {
        double total = 0;
        for (const Candidate& candidate : candidates) total += candidate.probability;
        double entropy = 0;
        for (const Candidate& candidate : candidates) {
            const double share = candidate.probability / total;
            if (share > 0) entropy -= share * std::log(share);
        }
        InferenceBackendToken token{
            .text = std::move(text),
            .probability = static_cast<float>(candidates.front().probability),
            .candidateProbability = static_cast<float>(candidates.front().probability / total),
            .candidateEntropyNats = static_cast<float>(entropy),
        };
        if (candidates.size() > 1) {
            token.top1ToTop2LogitMargin =
                static_cast<float>(std::log(candidates[0].probability) - std::log(candidates[1].probability));
        }
        return token;
    }

    void append(const std::string& text) {
        context_ += text;
        visibleBefore_ += text;
    }

    std::shared_ptr<PresageInferenceBackend::State> state_;
    std::string scope_;
    std::string owner_;
    std::optional<std::string> failure_;
    std::string context_;
    std::string visibleBefore_;
    std::string partialWord_;
};

}  // namespace

std::shared_ptr<PresageInferenceBackend> PresageInferenceBackend::make(ModelCacheConfiguration configuration) {
    return std::make_shared<PresageInferenceBackend>(Private{}, std::move(configuration));
}

PresageInferenceBackend::PresageInferenceBackend(Private, ModelCacheConfiguration configuration)
    : state_(std::make_shared<State>(std::move(configuration))) {}

PresageInferenceBackend::~PresageInferenceBackend() = default;

InferenceBackendLoadResult PresageInferenceBackend::load() {
    if (state_->presage) return InferenceBackendLoadResult{.failureDescription = "The model is already loaded"};
    std::string error;
    auto manifest = ModelReleaseManifest::decode(state_->configuration.manifestJSON, &error);
    if (!manifest) return InferenceBackendLoadResult{.failureDescription = "The model release is invalid: " + error};
    ModelReleaseStore store(state_->configuration.modelsDirectory, *manifest);
    if (auto failure = store.failureForLoading()) return InferenceBackendLoadResult{.failureDescription = *failure};

    // The library reads its configuration from a file: a private one, removed once it is read.
    std::string pattern = (std::filesystem::temp_directory_path() / "corvaline-model-XXXXXX").string();
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) return InferenceBackendLoadResult{.failureDescription = "The model configuration could not be written"};
    const std::string xml = configurationXML(store.pathOf(manifest->files().front()));
    const bool written = ::write(descriptor, xml.data(), xml.size()) == static_cast<ssize_t>(xml.size());
    ::close(descriptor);
    std::optional<std::string> failure;
    if (!written) {
        failure = "The model configuration could not be written";
    } else {
        try {
            state_->presage = std::make_unique<Presage>(&state_->stream, pattern);
            // Open the database now, so that a broken one fails the load and not the first run.
            state_->predict("");
        } catch (const std::exception& exception) {
            failure = std::string("The model could not be opened: ") + exception.what();
        } catch (...) {
            failure = "The model could not be opened";
        }
    }
    std::error_code ignored;
    std::filesystem::remove(pattern, ignored);
    if (failure) {
        state_->presage.reset();
        return InferenceBackendLoadResult{.failureDescription = failure};
    }
    return InferenceBackendLoadResult{.descriptor = store.descriptor()};
}

void PresageInferenceBackend::unload() {
    state_->presage.reset();
    state_->scopes.clear();
}

std::unique_ptr<InferenceBackendGeneration> PresageInferenceBackend::beginGeneration(
    const InferenceExecutionRequest& request) {
    return std::make_unique<PresageGeneration>(state_, request);
}

void PresageInferenceBackend::preserveCache(const InferenceExecutionCancellationID& cancellationID) {
    auto record = state_->executions.find(cancellationID.value);
    if (record == state_->executions.end()) return;
    record->second.preserved = true;
    state_->markOwned(cancellationID.value, false);
}

void PresageInferenceBackend::invalidateCache(const std::optional<InferenceExecutionCancellationID>& cancellationID) {
    if (!cancellationID) {
        state_->scopes.clear();
        return;
    }
    auto record = state_->executions.find(cancellationID->value);
    if (record == state_->executions.end()) return;
    record->second.invalidated = true;
    state_->dropScopeOf(cancellationID->value);
}

void PresageInferenceBackend::prewarm() {
    if (state_->presage) state_->predict("");
}

uint64_t PresageInferenceBackend::modelEvaluationCount() const { return state_->evaluations.load(); }

}  // namespace corvaline
