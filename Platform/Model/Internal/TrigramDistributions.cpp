#include "Platform/Model/Internal/TrigramDistributions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "Platform/Core/AtomicFile.h"
#include "Platform/Core/JSONText.h"
#include "Platform/Model/Internal/FileDigest.h"
#include "Platform/Model/Internal/MappedFile.h"
#include "Platform/Model/Internal/TrigramModelFile.h"
#include "Platform/Model/ModelReleaseStore.h"

namespace corvaline {

namespace {

using model::SuccessorIndex;

// A word the model may offer: spoken letters ("a.") and the sentence markers are not text.
bool isOfferable(std::string_view word) {
    if (word.empty() || word.front() == '<') return false;
    return word.find('.') == std::string_view::npos;
}

}  // namespace

TrigramInferenceBackend::State::Evaluation TrigramInferenceBackend::State::evaluate(const History& history, std::string_view prefix) {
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

const TrigramInferenceBackend::State::Evaluation& TrigramInferenceBackend::State::cachedEvaluation(const std::string& scope, const std::string& owner, const History& history,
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

void TrigramInferenceBackend::State::enterScope(const std::string& scope, const std::string& owner, const std::string& baseContext) {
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

void TrigramInferenceBackend::State::markOwned(const std::string& owner, bool provisional) {
    auto scope = executions.scopeOf(owner);
    if (!scope) return;
    auto found = scopes.find(*scope);
    if (found == scopes.end()) return;
    for (const auto& [key, evaluation] : found->second.evaluations) {
        if (evaluation.second == owner) found->second.provisional[key] = provisional;
    }
}

void TrigramInferenceBackend::State::finished(const std::string& owner, InferenceExecutionStatus status) {
    switch (executions.finished(owner, status)) {
        case model::ExecutionRecords::Disposition::keep: break;
        case model::ExecutionRecords::Disposition::provisional: markOwned(owner, true); break;
        case model::ExecutionRecords::Disposition::dropScope:
            if (auto scope = executions.scopeOf(owner)) scopes.erase(*scope);
            break;
    }
}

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
        if (digest.empty()) return "The model's successor index " + indexPath + " could not be written";
        // Each names what could not be written, in the system's own words (a full disk, a
        // directory in its place).
        if (!files::replaceFileAtomically(indexPath, image, 0444)) {
            return "The model's successor index " + indexPath + " could not be written: " + std::strerror(errno);
        }
        if (!files::replaceFileAtomically(recordPath, jsontext::dump(record, 2), 0644)) {
            return "The record of the model's successor index " + recordPath + " could not be written: " + std::strerror(errno);
        }
        opened = openIndex();
        if (!opened) return "The model's successor index " + indexPath + " could not be opened: " + error;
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

}  // namespace corvaline
