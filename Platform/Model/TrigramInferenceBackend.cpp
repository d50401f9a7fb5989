#include "Platform/Model/TrigramInferenceBackend.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Core/AtomicFile.h"
#include "Platform/Core/JSONText.h"
#include "Platform/Model/Internal/ExecutionRecords.h"
#include "Platform/Model/Internal/FileDigest.h"
#include "Platform/Model/Internal/MappedFile.h"
#include "Platform/Model/Internal/PromptText.h"
#include "Platform/Model/Internal/PromptWords.h"
#include "Platform/Model/Internal/SuccessorIndex.h"
#include "Platform/Model/Internal/TrigramModelFile.h"
#include "Platform/Model/ModelReleaseStore.h"

namespace corvaline {

namespace {

using model::isBlank;
using model::isWordByte;
using model::SuccessorIndex;
using model::trailingWord;

bool endsSentence(unsigned char c) { return c == '.' || c == '!' || c == '?' || c == '\n' || c == ':'; }

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

constexpr uint32_t noWord = std::numeric_limits<uint32_t>::max();
// Candidates kept per evaluation: the chosen word, its runner-up and a few more for the facts.
constexpr size_t candidateCount = 8;
// Bounds on what the cache holds.
constexpr size_t maximumScopes = 32;
constexpr size_t maximumEvaluationsPerScope = 256;
// How far back a continuation may not repeat three words in a row.
constexpr size_t repetitionWindow = 16;

// Whether a word that follows `text` is written with a space before it.
bool needsLeadingSpace(std::string_view text) {
    if (text.empty()) return false;
    const unsigned char last = static_cast<unsigned char>(text.back());
    if (isBlank(last)) return false;
    static constexpr std::string_view joining = "([{'\"-/@#$";
    return joining.find(static_cast<char>(last)) == std::string_view::npos;
}

// A word the model may offer: spoken letters ("a.") and the sentence markers are not text.
bool isOfferable(std::string_view word) {
    if (word.empty() || word.front() == '<') return false;
    return word.find('.') == std::string_view::npos;
}

bool isUppercase(char c) { return c >= 'A' && c <= 'Z'; }

bool isAllUppercase(std::string_view text) {
    bool letter = false;
    for (unsigned char c : text) {
        if (c >= 'a' && c <= 'z') return false;
        if (c >= 'A' && c <= 'Z') letter = true;
    }
    return letter;
}

// The model keeps every word in lower case; a writer capitalises the pronoun, the days and months
// and the first word of a sentence.
std::string writtenForm(std::string_view word, bool startsSentence) {
    static constexpr std::array<std::string_view, 19> capitalised = {
        "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday",
        "january", "february", "march", "april", "june", "july", "august",
        "september", "october", "november", "december", "christmas"};
    std::string written(word);
    const bool pronoun = word == "i" || word.starts_with("i'");
    const bool proper = std::find(capitalised.begin(), capitalised.end(), word) != capitalised.end();
    if ((pronoun || proper || startsSentence) && !written.empty() && written[0] >= 'a' && written[0] <= 'z') {
        written[0] = static_cast<char>(written[0] - 'a' + 'A');
    }
    return written;
}

struct Scored {
    uint32_t word = noWord;
    double probability = 0;
};

// One distribution of the next word: the best candidates and the facts of the whole.
struct Evaluation {
    std::vector<Scored> candidates;
    // Over every word of the vocabulary.
    double entropy = 0;
    // Over the words that start with the prefix asked for (the whole vocabulary without one).
    double domainMass = 0;
    double domainEntropy = 0;
};

// The history of the next word as the model sees it: the two words before it in its sentence.
struct History {
    uint32_t first = noWord;
    uint32_t second = noWord;
    bool startsSentence = false;

    std::string key() const { return std::to_string(first) + "," + std::to_string(second); }
};

}  // namespace

struct TrigramInferenceBackend::State {
    State(ModelCacheConfiguration configuration, Confidence confidence)
        : configuration(std::move(configuration)), confidence(confidence) {}

    struct ScopeEntry {
        std::string baseContext;
        // Evaluations by history and prefix; a provisional one was added by a cancelled run that
        // nobody asked to preserve and goes when the scope is next used.
        std::map<std::string, std::pair<Evaluation, std::string>> evaluations;
        std::map<std::string, bool> provisional;
        uint64_t lastUse = 0;
    };

    ModelCacheConfiguration configuration;
    Confidence confidence;
    std::optional<SuccessorIndex> index;
    uint32_t sentenceStart = noWord;
    uint32_t sentenceEnd = noWord;
    // Sums over the unigram distribution: the probability and its p log p.
    double unigramMass = 0;
    double unigramPLogP = 0;
    // Which words an evaluation has placed already: stamped with the evaluation's number.
    std::vector<uint32_t> stamps;
    uint32_t stamp = 0;

    std::atomic<uint64_t> evaluations{0};
    std::map<std::string, ScopeEntry> scopes;
    model::ExecutionRecords executions;
    uint64_t useCounter = 0;

    std::optional<std::string> open(const ModelReleaseStore& store);

    uint32_t idOf(std::string_view lowered) const {
        auto found = index->find(lowered);
        return found ? *found : noWord;
    }

    bool isMarked(uint32_t word) const { return stamps[word] == stamp; }
    void mark(uint32_t word) { stamps[word] = stamp; }
    void beginMarking() {
        if (++stamp == 0) {
            std::fill(stamps.begin(), stamps.end(), 0);
            stamp = 1;
        }
    }

    // p(w | first second) for every word, by the model's backoff: the trigram when the model has
    // it, else the pair's backoff times p(w | second), else both backoffs times p(w).
    Evaluation evaluate(const History& history, std::string_view prefix) {
        evaluations.fetch_add(1);
        const SuccessorIndex& model = *index;
        const SuccessorIndex::Context* context =
            history.first != noWord && history.second != noWord ? model.context(history.first, history.second) : nullptr;
        const double pairBackoff = context ? context->logBackoff : 0.0;
        const std::span<const SuccessorIndex::Successor> trigrams =
            context ? model.trigramSuccessors(*context) : std::span<const SuccessorIndex::Successor>{};
        const std::span<const SuccessorIndex::Successor> bigrams =
            history.second != noWord ? model.bigramSuccessors(history.second) : std::span<const SuccessorIndex::Successor>{};
        const double wordBackoff = history.second != noWord ? model.unigram(history.second).logBackoff : 0.0;
        const double unigramScale = std::exp(pairBackoff + wordBackoff);

        Evaluation evaluation;
        std::vector<Scored> pool;
        auto inDomain = [&](uint32_t word) { return prefix.empty() || model.word(word).starts_with(prefix); };
        auto offerable = [&](uint32_t word) { return word == sentenceEnd || isOfferable(model.word(word)); };
        double domainPLogP = 0;
        auto account = [&](uint32_t word, double probability) {
            const double pLogP = probability > 0 ? probability * std::log(probability) : 0;
            evaluation.entropy -= pLogP;
            if (inDomain(word)) {
                evaluation.domainMass += probability;
                domainPLogP += pLogP;
            }
        };
        // The rest of the vocabulary comes at its unigram probability, scaled: its entropy from the
        // unigram sums less the words the lists place.
        double remainingMass = unigramMass;
        double remainingPLogP = unigramPLogP;
        // Each list is sorted, so the best candidates overall are among the first few of each.
        auto collect = [&](std::span<const SuccessorIndex::Successor> list, double logScale) {
            size_t taken = 0;
            for (const SuccessorIndex::Successor& successor : list) {
                if (isMarked(successor.word)) continue;
                mark(successor.word);
                const double unigram = std::exp(model.unigram(successor.word).logProbability);
                remainingMass -= unigram;
                remainingPLogP -= unigram > 0 ? unigram * std::log(unigram) : 0;
                const double probability = std::exp(successor.logProbability + logScale);
                account(successor.word, probability);
                if (taken < candidateCount && inDomain(successor.word) && offerable(successor.word)) {
                    pool.push_back({successor.word, probability});
                    ++taken;
                }
            }
        };
        beginMarking();
        collect(trigrams, 0.0);
        collect(bigrams, pairBackoff);
        remainingMass = std::max(0.0, remainingMass);
        evaluation.entropy -= unigramScale * (remainingPLogP + remainingMass * std::log(unigramScale));

        size_t taken = 0;
        if (prefix.empty()) {
            evaluation.domainMass += unigramScale * remainingMass;
            domainPLogP += unigramScale * (remainingPLogP + remainingMass * std::log(unigramScale));
            for (uint32_t word : model.unigramsByProbability()) {
                if (taken == candidateCount) break;
                if (isMarked(word) || !offerable(word)) continue;
                pool.push_back({word, unigramScale * std::exp(model.unigram(word).logProbability)});
                ++taken;
            }
        } else {
            const auto [begin, end] = model.prefixRange(prefix);
            std::vector<Scored> rest;
            for (uint32_t position = begin; position < end; ++position) {
                const uint32_t word = model.alphabetical(position);
                if (isMarked(word)) continue;
                const double probability = unigramScale * std::exp(model.unigram(word).logProbability);
                evaluation.domainMass += probability;
                domainPLogP += probability > 0 ? probability * std::log(probability) : 0;
                if (offerable(word)) rest.push_back({word, probability});
            }
            const size_t keep = std::min(rest.size(), candidateCount);
            std::partial_sort(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(keep), rest.end(),
                              [](const Scored& a, const Scored& b) { return a.probability > b.probability; });
            pool.insert(pool.end(), rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(keep));
        }
        if (evaluation.domainMass > 0) {
            evaluation.domainEntropy = std::log(evaluation.domainMass) - domainPLogP / evaluation.domainMass;
        }
        // Highest first; equal ones in word order, so the choice never depends on list order.
        std::sort(pool.begin(), pool.end(), [](const Scored& a, const Scored& b) {
            return a.probability != b.probability ? a.probability > b.probability : a.word < b.word;
        });
        if (pool.size() > candidateCount) pool.resize(candidateCount);
        evaluation.candidates = std::move(pool);
        return evaluation;
    }

    const Evaluation& cachedEvaluation(const std::string& scope, const std::string& owner, const History& history,
                                       const std::string& prefix) {
        ScopeEntry& entry = scopes[scope];
        entry.lastUse = ++useCounter;
        const std::string key = history.key() + "|" + prefix;
        if (auto found = entry.evaluations.find(key); found != entry.evaluations.end()) return found->second.first;
        if (entry.evaluations.size() >= maximumEvaluationsPerScope) {
            entry.evaluations.clear();
            entry.provisional.clear();
        }
        auto& slot = entry.evaluations[key];
        slot = {evaluate(history, prefix), owner};
        return slot.first;
    }

    void enterScope(const std::string& scope, const std::string& owner, const std::string& baseContext) {
        executions.remember(owner, scope);
        auto found = scopes.find(scope);
        if (found != scopes.end()) {
            ScopeEntry& entry = found->second;
            for (const auto& [key, provisional] : entry.provisional) {
                if (provisional) entry.evaluations.erase(key);
            }
            entry.provisional.clear();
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

    void markOwned(const std::string& owner, bool provisional) {
        auto scope = executions.scopeOf(owner);
        if (!scope) return;
        auto found = scopes.find(*scope);
        if (found == scopes.end()) return;
        for (const auto& [key, evaluation] : found->second.evaluations) {
            if (evaluation.second == owner) found->second.provisional[key] = provisional;
        }
    }

    void finished(const std::string& owner, InferenceExecutionStatus status) {
        switch (executions.finished(owner, status)) {
            case model::ExecutionRecords::Disposition::keep: break;
            case model::ExecutionRecords::Disposition::provisional: markOwned(owner, true); break;
            case model::ExecutionRecords::Disposition::dropScope:
                if (auto scope = executions.scopeOf(owner)) scopes.erase(*scope);
                break;
        }
    }
};

std::string TrigramInferenceBackend::successorIndexPath(const std::string& releaseDirectory) {
    return (std::filesystem::path(releaseDirectory) / ".successors-v1.index").string();
}

namespace {

std::string indexRecordPath(const std::string& releaseDirectory) {
    return (std::filesystem::path(releaseDirectory) / ".successors-v1.json").string();
}

// The index as recorded when it was built: its size and digest, checked before every use.
bool indexMatchesRecord(const std::string& indexPath, const std::string& recordPath) {
    std::error_code error;
    const auto size = std::filesystem::file_size(indexPath, error);
    if (error) return false;
    // Never waited on: a FIFO or a device in the record's place is no record.
    const files::RegularFileRead read = files::readRegularFile(recordPath, {.maxBytes = 4096});
    if (read.outcome != files::RegularFileRead::Outcome::read) return false;
    const nlohmann::json record = jsontext::parse(read.bytes);
    if (!record.is_object() || !record.contains("size") || !record.contains("sha256")) return false;
    if (!record["size"].is_number_unsigned() || record["size"].get<uint64_t>() != size) return false;
    auto digest = model::sha256OfFile(indexPath);
    return digest && record["sha256"].is_string() && record["sha256"].get<std::string>() == *digest;
}

}  // namespace

std::optional<std::string> TrigramInferenceBackend::State::open(const ModelReleaseStore& store) {
    const ModelReleaseFile& source = store.manifest().files().front();
    const std::string directory = store.releaseDirectory();
    const std::string indexPath = successorIndexPath(directory);
    const std::string recordPath = indexRecordPath(directory);
    std::string error;
    // What a write of either cut short left beside them (the index's temporaries are as large as
    // the index).
    files::removeLeftoverTemporaries(indexPath);
    files::removeLeftoverTemporaries(recordPath);

    auto openIndex = [&]() -> std::optional<SuccessorIndex> {
        if (!indexMatchesRecord(indexPath, recordPath)) return std::nullopt;
        auto mapped = model::MappedFile::open(indexPath, &error);
        if (!mapped) return std::nullopt;
        auto opened = SuccessorIndex::open(std::move(*mapped), &error);
        if (!opened || opened->sourceSha256() != source.sha256) return std::nullopt;
        return opened;
    };
    std::optional<SuccessorIndex> opened = openIndex();
    if (!opened) {
        // Built once from the verified model, then recorded like a downloaded file.
        auto mapped = model::MappedFile::open(store.pathOf(source), &error);
        if (!mapped) return "The model file " + source.name + " could not be read: " + error;
        auto file = model::TrigramModelFile::parse(mapped->bytes(), &error);
        if (!file) return "The model file " + source.name + " is not a trigram model: " + error;
        const std::string image = SuccessorIndex::build(*file, source.sha256);
        const std::string digest = model::sha256OfBytes(image).value_or("");
        const nlohmann::json record = {{"size", image.size()}, {"sha256", digest}, {"source", source.sha256}};
        if (digest.empty()) return std::string("The model's successor index could not be written");
        if (!files::replaceFileAtomically(indexPath, image, 0444) ||
            !files::replaceFileAtomically(recordPath, jsontext::dump(record, 2), 0644)) {
            // The system's own words: a full disk, a directory in the index's place.
            return "The model's successor index could not be written: " + std::string(std::strerror(errno));
        }
        opened = openIndex();
        if (!opened) return "The model's successor index could not be opened: " + error;
    }
    index = std::move(opened);
    sentenceStart = idOf("<s>");
    sentenceEnd = idOf("</s>");
    stamps.assign(index->wordCount(), 0);
    stamp = 0;
    unigramMass = 0;
    unigramPLogP = 0;
    for (uint32_t word = 0; word < index->wordCount(); ++word) {
        const double p = std::exp(index->unigram(word).logProbability);
        unigramMass += p;
        if (p > 0) unigramPLogP += p * std::log(p);
    }
    return std::nullopt;
}

namespace {

class TrigramGeneration final : public InferenceBackendGeneration {
public:
    TrigramGeneration(std::shared_ptr<TrigramInferenceBackend::State> state, const InferenceExecutionRequest& request)
        : state_(std::move(state)), scope_(request.cacheScope.value), owner_(request.cancellationID.value) {
        const std::string& suffix = request.requiredPromptSuffix.value_or("");
        if (request.requiredPromptSuffix && !request.prompt.ends_with(suffix)) {
            failure_ = std::string(InferenceExecutionReason::promptSuffixMismatch);
            return;
        }
        if (!state_->index) return;
        const std::string context =
            model::promptWithinCapacity(request.prompt, request.capacityFallbackPrompt, request.promptWordCapacity);
        // The writer's own text before the continuation decides its spacing and whether a word is
        // still being typed: without a required suffix that is the prompt's end.
        visibleBefore_ = request.requiredPromptSuffix ? suffix : context;
        if (!visibleBefore_.empty() && isWordByte(static_cast<unsigned char>(visibleBefore_.back()))) {
            partialWord_ = trailingWord(context);
        }
        // The writer's own words are the history; a prompt's other text (labels, other messages,
        // a subject) is of another sentence.
        const std::string_view own = request.requiredPromptSuffix ? std::string_view(suffix) : std::string_view(context);
        read(own.substr(0, own.size() - std::min(own.size(), partialWord_.size())));
        promptWords_ = model::PromptWords(std::string_view(context).substr(0, context.size() - partialWord_.size()));
        state_->enterScope(scope_, owner_, context);
    }

    std::optional<InferenceBackendStep> next(std::function<void()>) override {
        if (failure_) return InferenceBackendStep::end({.status = InferenceExecutionStatus::failed, .reason = failure_});
        if (!state_->index) {
            return InferenceBackendStep::end(
                {.status = InferenceExecutionStatus::failed, .reason = std::string(InferenceExecutionReason::modelUnloaded)});
        }
        // A word's beginning was shown: what follows it is not known.
        if (ended_) return stop();
        if (!partialWord_.empty()) {
            std::optional<InferenceBackendStep> completed = completePartialWord();
            if (completed) return completed;
        }
        return nextWord();
    }

    void finish(InferenceExecutionStatus status) override { state_->finished(owner_, status); }

private:
    static InferenceBackendStep stop() {
        return InferenceBackendStep::end(
            {.status = InferenceExecutionStatus::completed, .termination = InferenceGenerationTermination::stopToken});
    }

    // The words of the sentence the continuation belongs to: a sentence ends at its mark, a line
    // end or a label's colon; other punctuation the model never saw and is passed over.
    void read(std::string_view text) {
        std::string word;
        auto flush = [&] {
            if (word.empty()) return;
            push(state_->idOf(asciiLowercased(word)));
            word.clear();
        };
        history_ = History{.first = noWord, .second = state_->sentenceStart, .startsSentence = true};
        for (unsigned char c : text) {
            if (isWordByte(c)) {
                word.push_back(static_cast<char>(c));
                continue;
            }
            // An apostrophe between letters stays in the word; elsewhere it is punctuation.
            flush();
            if (endsSentence(c)) {
                history_ = History{.first = noWord, .second = state_->sentenceStart, .startsSentence = true};
                recent_.clear();
            }
        }
        flush();
    }

    void push(uint32_t word) {
        history_ = History{.first = history_.second, .second = word, .startsSentence = false};
        recent_.push_back(word);
        if (recent_.size() > repetitionWindow) recent_.erase(recent_.begin());
    }

    // Whether `word` after the history would say three words again that the text already said.
    bool repeats(uint32_t word) const {
        if (recent_.size() < 3 || word == noWord) return false;
        const uint32_t a = history_.first;
        const uint32_t b = history_.second;
        for (size_t i = 0; i + 2 < recent_.size(); ++i) {
            if (recent_[i] == a && recent_[i + 1] == b && recent_[i + 2] == word) return true;
        }
        return false;
    }

    // The rest of the word being typed, or nothing when the word is already complete.
    std::optional<InferenceBackendStep> completePartialWord() {
        const std::string partial = std::exchange(partialWord_, std::string());
        // A capital "I" alone after the start of a sentence is the pronoun, not the start of a word.
        if (partial == "I" && !history_.startsSentence) {
            push(state_->idOf("i"));
            return std::nullopt;
        }
        const std::string lowered = asciiLowercased(partial);
        const Evaluation& evaluation = state_->cachedEvaluation(scope_, owner_, history_, lowered);
        const TrigramInferenceBackend::Confidence& confidence = state_->confidence;
        const SuccessorIndex& model = *state_->index;
        // The model's candidates and, from three letters on, the prompt's words that start the same way.
        struct Option {
            std::string word;
            uint32_t id = noWord;
            double modelShare = 0;
            double promptShare = 0;
        };
        std::vector<Option> options;
        if (evaluation.domainMass > 0) {
            for (const Scored& candidate : evaluation.candidates) {
                options.push_back({std::string(model.word(candidate.word)), candidate.word,
                                   candidate.probability / evaluation.domainMass, 0});
            }
        }
        const std::vector<model::PromptWords::Match> promptMatches =
            partial.size() >= 3 ? promptWords_.completions(partial, candidateCount) : std::vector<model::PromptWords::Match>{};
        // Where the prompt wrote the typed word whole, that word may well end here too.
        const double wholeShare = partial.size() >= 3 ? promptWords_.wholeWordShare(partial) : 0;
        auto promptOption = [&](const std::string& key) -> Option& {
            auto same = std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.word == key; });
            if (same == options.end()) same = options.insert(options.end(), Option{key, state_->idOf(key), 0, 0});
            return *same;
        };
        for (const model::PromptWords::Match& match : promptMatches) {
            promptOption(asciiLowercased(match.written)).promptShare = match.share * (1 - wholeShare);
        }
        if (wholeShare > 0) promptOption(lowered).promptShare = wholeShare;
        // One or two letters with a capital in mid-sentence start a name: only a word the prompt or
        // the model writes with one completes them.
        if (partial.size() <= 2 && isUppercase(partial.front()) && !history_.startsSentence &&
            !(partial.size() == 2 && isAllUppercase(partial))) {
            std::erase_if(options, [&](const Option& o) {
                return !isUppercase(promptWords_.writtenForm(o.word).value_or(writtenForm(o.word, false)).front());
            });
        }
        if (options.empty()) return stop();
        const double weight = promptMatches.empty() && wholeShare == 0 ? 0 : confidence.promptWordWeight;
        auto score = [&](const Option& o) { return (1 - weight) * o.modelShare + weight * o.promptShare; };
        // Highest first; equal ones in word order.
        const Option& best = *std::min_element(options.begin(), options.end(), [&](const Option& a, const Option& b) {
            return score(a) != score(b) ? score(a) > score(b) : a.word < b.word;
        });
        if (best.word.size() == lowered.size()) {
            // Already a whole word: the continuation goes on from it.
            push(best.id);
            return std::nullopt;
        }
        const double share = score(best);
        const double bar = partial.size() == 1   ? confidence.minimumOneLetterShare
                           : partial.size() == 2 ? confidence.minimumTwoLetterShare
                                                 : confidence.minimumCompletionShare;
        if (share >= bar) return completion(evaluation, partial, best.word, share, best.id, best.modelShare > 0);
        // A name, or a word the model does not know, that the prompt wrote.
        if (!promptMatches.empty() && promptMatches.front().share * (1 - wholeShare) >= confidence.minimumPromptWordShare) {
            const model::PromptWords::Match& match = promptMatches.front();
            const uint32_t id = state_->idOf(asciiLowercased(match.written));
            if (match.chosenCase || id == noWord) {
                return completion(evaluation, partial, asciiLowercased(match.written), match.share, id, false);
            }
        }
        // Several likely endings: the longest beginning they share, when together they are sure
        // enough of it ("recomm" to "end" of "recommend", "recommended", "recommendation").
        // The best word itself may be that beginning ("folder" of "folder" and "folders").
        for (size_t length = best.word.size(); length >= lowered.size() + confidence.shortestBeginning; --length) {
            const std::string_view beginning = std::string_view(best.word).substr(0, length);
            double together = 0;
            for (const Option& o : options) {
                if (o.word.starts_with(beginning)) together += score(o);
            }
            if (together >= bar) {
                ended_ = true;
                std::optional<InferenceBackendStep> shown =
                    completion(evaluation, partial, best.word, together, noWord, best.modelShare > 0, length);
                return shown ? std::move(shown) : stop();
            }
        }
        return stop();
    }

    // `word` shown after the typed `partial`, in the case the writer would write it; chosen by the
    // model or else from the prompt's words.
    // Of the word only its first `length` characters when that is given.
    std::optional<InferenceBackendStep> completion(const Evaluation& evaluation, const std::string& partial,
                                                   const std::string& word, double share, uint32_t id, bool byModel,
                                                   size_t length = std::string::npos) {
        std::string written = promptWords_.writtenForm(asciiLowercased(word)).value_or(word);
        // A word the prompt shouted is not shouted back at a writer typing in lower case.
        if (isAllUppercase(written) && !isAllUppercase(partial)) written = asciiLowercased(written);
        std::string rest = written.substr(partial.size(), length == std::string::npos ? length : length - partial.size());
        // A completion shorter than this saves no keystroke: typing it is as quick as accepting it.
        if (rest.size() < state_->confidence.shortestCompletion) return stop();
        if (partial.size() >= 2 && isAllUppercase(partial)) {
            for (char& c : rest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else if (word == "i" || word.starts_with("i'")) {
            rest = writtenForm(word, false).substr(partial.size());
        }
        InferenceBackendToken token = evaluation.candidates.empty() ? InferenceBackendToken{.text = std::move(rest)}
                                                                    : tokenFrom(evaluation, std::move(rest));
        if (!byModel) token.probability = static_cast<float>(share);
        token.candidateProbability = static_cast<float>(share);
        token.candidateEntropyNats = static_cast<float>(evaluation.domainEntropy);
        token.constrainedByTokenHealing = true;
        token.healingCompatibleProbabilityMass = static_cast<float>(evaluation.domainMass);
        token.vocabularySize = static_cast<int64_t>(state_->index->wordCount());
        push(id);
        visibleBefore_ += token.text;
        shown_ = true;
        return InferenceBackendStep::token(std::move(token));
    }

    std::optional<InferenceBackendStep> nextWord() {
        const Evaluation& evaluation = state_->cachedEvaluation(scope_, owner_, history_, "");
        if (evaluation.candidates.empty()) return stop();
        const Scored& best = evaluation.candidates.front();
        // The first word a run shows needs more than one that follows what it already shows.
        const double bar = shown_ ? state_->confidence.minimumWordProbability : state_->confidence.minimumOpeningWordProbability;
        // The sentence ends here, or the model is not sure enough of what comes next.
        if (best.word == state_->sentenceEnd || best.probability < bar || repeats(best.word)) return stop();
        const std::string_view word = state_->index->word(best.word);
        std::string text;
        if (word.front() == '\'') {
            // A contraction's tail ("'s", "'ll") joins the word before it.
            if (visibleBefore_.empty() || !isWordByte(static_cast<unsigned char>(visibleBefore_.back()))) return stop();
            text = std::string(word);
        } else {
            if (needsLeadingSpace(visibleBefore_)) text = " ";
            // A word the prompt wrote with a capital keeps it.
            const std::optional<std::string> chosen = promptWords_.writtenForm(word);
            const std::string form = chosen.value_or(std::string(word));
            text += chosen && !history_.startsSentence ? form : writtenForm(form, history_.startsSentence);
        }
        InferenceBackendToken token = tokenFrom(evaluation, std::move(text));
        push(best.word);
        visibleBefore_ += token.text;
        shown_ = true;
        return InferenceBackendStep::token(std::move(token));
    }

    InferenceBackendToken tokenFrom(const Evaluation& evaluation, std::string text) const {
        const std::vector<Scored>& candidates = evaluation.candidates;
        InferenceBackendToken token{
            .text = std::move(text),
            .probability = static_cast<float>(candidates.front().probability),
            .entropyNats = static_cast<float>(evaluation.entropy),
            .candidateProbability = static_cast<float>(candidates.front().probability),
            .candidateEntropyNats = static_cast<float>(evaluation.entropy),
            .vocabularySize = static_cast<int64_t>(state_->index->wordCount()),
        };
        if (candidates.size() > 1 && candidates[1].probability > 0) {
            token.top1ToTop2LogitMargin =
                static_cast<float>(std::log(candidates[0].probability) - std::log(candidates[1].probability));
        }
        return token;
    }

    std::shared_ptr<TrigramInferenceBackend::State> state_;
    std::string scope_;
    std::string owner_;
    std::optional<std::string> failure_;
    std::string visibleBefore_;
    std::string partialWord_;
    model::PromptWords promptWords_{std::string_view()};
    // Whether the run shows a token already.
    bool shown_ = false;
    bool ended_ = false;
    History history_;
    std::vector<uint32_t> recent_;
};

}  // namespace

std::shared_ptr<TrigramInferenceBackend> TrigramInferenceBackend::make(ModelCacheConfiguration configuration) {
    return make(std::move(configuration), Confidence{});
}

std::shared_ptr<TrigramInferenceBackend> TrigramInferenceBackend::make(ModelCacheConfiguration configuration,
                                                                       Confidence confidence) {
    return std::make_shared<TrigramInferenceBackend>(Private{}, std::move(configuration), confidence);
}

TrigramInferenceBackend::TrigramInferenceBackend(Private, ModelCacheConfiguration configuration, Confidence confidence)
    : state_(std::make_shared<State>(std::move(configuration), confidence)) {}

TrigramInferenceBackend::~TrigramInferenceBackend() = default;

InferenceBackendLoadResult TrigramInferenceBackend::load() {
    if (state_->index) return InferenceBackendLoadResult{.failureDescription = "The model is already loaded"};
    std::string error;
    auto manifest = ModelReleaseManifest::decode(state_->configuration.manifestJSON, &error);
    if (!manifest) return InferenceBackendLoadResult{.failureDescription = "The model release is invalid: " + error};
    if (manifest->kind() != ModelReleaseKind::trigram) {
        return InferenceBackendLoadResult{.failureDescription = "The model release " + manifest->name() + " is not a trigram model"};
    }
    ModelReleaseStore store(state_->configuration.modelsDirectory, *manifest);
    if (auto failure = store.failureForLoading()) return InferenceBackendLoadResult{.failureDescription = *failure};
    if (auto failure = state_->open(store)) {
        state_->index.reset();
        return InferenceBackendLoadResult{.failureDescription = failure};
    }
    return InferenceBackendLoadResult{.descriptor = store.descriptor()};
}

void TrigramInferenceBackend::unload() {
    state_->index.reset();
    state_->scopes.clear();
    state_->stamps = {};
}

std::unique_ptr<InferenceBackendGeneration> TrigramInferenceBackend::beginGeneration(const InferenceExecutionRequest& request) {
    return std::make_unique<TrigramGeneration>(state_, request);
}

void TrigramInferenceBackend::preserveCache(const InferenceExecutionCancellationID& cancellationID) {
    if (state_->executions.preserve(cancellationID.value)) state_->markOwned(cancellationID.value, false);
}

void TrigramInferenceBackend::invalidateCache(const std::optional<InferenceExecutionCancellationID>& cancellationID) {
    if (!cancellationID) {
        state_->scopes.clear();
        return;
    }
    if (auto scope = state_->executions.invalidate(cancellationID->value)) state_->scopes.erase(*scope);
}

void TrigramInferenceBackend::prewarm() {
    if (state_->index) state_->evaluate(History{.first = noWord, .second = state_->sentenceStart}, "");
}

uint64_t TrigramInferenceBackend::modelEvaluationCount() const { return state_->evaluations.load(); }

}  // namespace corvaline
