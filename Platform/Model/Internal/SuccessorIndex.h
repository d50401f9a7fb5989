#pragma once

// What follows each history in a trigram model, laid out to be read in place from a mapped file.
// The model file itself is keyed by an n-gram's last word; a continuation needs the opposite, the
// words that may follow a history, most probable first. The image is built once from a verified
// model and names that model's digest.
//
//     header                  magic, version, counts, the source model's SHA-256
//     word offsets, words     (words + 1) × uint32, then the words' bytes
//     alphabetical            words × uint32: word ids in byte order of their text
//     unigrams                words × {float log p, float log backoff}
//     unigrams by p           words × uint32
//     bigram starts, bigrams  (words + 1) × uint32; per first word its successors {uint32 word, float log p}
//     context starts          (words + 1) × uint32
//     contexts                per first word, by second word: {uint32 word, float log backoff, uint32 trigram start, end}
//     trigrams                per context its successors {uint32 word, float log p}
//
// All values are little-endian 32-bit, all logarithms natural. Successor lists are sorted by
// probability, highest first, equal ones by word id. A context is a bigram that has trigram
// successors or a backoff other than one.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Model/Internal/MappedFile.h"

namespace corvaline::model {

class TrigramModelFile;

class SuccessorIndex final {
public:
    struct Successor {
        uint32_t word;
        float logProbability;
    };
    struct Unigram {
        float logProbability;
        float logBackoff;
    };
    struct Context {
        uint32_t word;
        float logBackoff;
        uint32_t trigramStart;
        uint32_t trigramEnd;
    };

    // The image of `model`, which was read from a file with this SHA-256 (lower-case hex).
    static std::string build(const TrigramModelFile& model, std::string_view sourceSha256);
    // Checks the whole image before it is used: absent when it is malformed; `error` says why.
    static std::optional<SuccessorIndex> open(MappedFile file, std::string* error = nullptr);

    std::string_view sourceSha256() const;
    uint32_t wordCount() const { return wordCount_; }
    std::string_view word(uint32_t id) const;
    std::optional<uint32_t> find(std::string_view text) const;
    // The positions in alphabetical order of the words that start with `prefix`.
    std::pair<uint32_t, uint32_t> prefixRange(std::string_view prefix) const;
    uint32_t alphabetical(uint32_t position) const { return alphabetical_[position]; }

    Unigram unigram(uint32_t id) const { return unigrams_[id]; }
    std::span<const uint32_t> unigramsByProbability() const { return {unigramsByProbability_, wordCount_}; }
    std::span<const Successor> bigramSuccessors(uint32_t first) const;
    const Context* context(uint32_t first, uint32_t second) const;
    std::span<const Successor> trigramSuccessors(const Context& context) const;

private:
    explicit SuccessorIndex(MappedFile file) : file_(std::move(file)) {}

    MappedFile file_;
    uint32_t wordCount_ = 0;
    const uint32_t* wordOffsets_ = nullptr;
    const char* wordBytes_ = nullptr;
    const uint32_t* alphabetical_ = nullptr;
    const Unigram* unigrams_ = nullptr;
    const uint32_t* unigramsByProbability_ = nullptr;
    const uint32_t* bigramStarts_ = nullptr;
    const Successor* bigrams_ = nullptr;
    const uint32_t* contextStarts_ = nullptr;
    const Context* contexts_ = nullptr;
    const Successor* trigrams_ = nullptr;
};

}  // namespace corvaline::model
