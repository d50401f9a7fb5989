#pragma once

// The binary trie of a trigram language model, read in place from its bytes:
//
//     "Trie Language Model"   19 bytes, no terminator
//     order                   1 byte, 3
//     counts                  3 × uint32: unigrams, bigrams, trigrams as the writer counted them
//     quantisation            int32 1: probabilities and backoffs are 16-bit indexes into tables
//     tables                  3 × 65536 float: bigram probabilities, bigram backoffs, trigram probabilities
//     unigrams                (unigrams + 1) × {float probability, float backoff, uint32 first bigram}
//     bigrams                 bit-packed (bigrams + 1) entries {word, backoff, probability, first trigram}, + 8 bytes
//     trigrams                bit-packed (trigrams + 1) entries {word, probability}, + 8 bytes
//     words                   int32 byte count, then every word NUL-terminated, in unigram order
//
// Values are logarithms to base 1.0001. The trie runs backwards through each n-gram: a unigram
// is the n-gram's last word, its bigram entries name the word before it, their trigram entries
// the word before that. The bigram and trigram arrays are sized by the header's counts, while
// the entries held are the ones the unigram and bigram ranges reach, which may be fewer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/Concurrency/UniqueFunction.h"

namespace corvaline::model {

class TrigramModelFile final {
public:
    // Absent when the bytes are not such a model; `error` then says why. Keeps `bytes`.
    static std::optional<TrigramModelFile> parse(std::span<const std::byte> bytes, std::string* error = nullptr);

    struct Bigram {
        uint32_t first = 0;
        uint32_t second = 0;
        // Natural logarithms: p(second | first) and the backoff of the pair.
        float logProbability = 0;
        float logBackoff = 0;
    };
    struct Trigram {
        uint32_t first = 0;
        uint32_t second = 0;
        uint32_t third = 0;
        // p(third | first second), natural logarithm.
        float logProbability = 0;
    };

    uint32_t wordCount() const { return wordCount_; }
    std::string_view word(uint32_t id) const { return words_[id]; }
    // Natural logarithms.
    float unigramLogProbability(uint32_t id) const;
    float unigramLogBackoff(uint32_t id) const;
    // The n-grams the trie holds.
    uint64_t bigramCount() const { return bigramCount_; }
    uint64_t trigramCount() const { return trigramCount_; }
    // The counts the header states.
    uint64_t statedBigramCount() const { return statedCounts_[1]; }
    uint64_t statedTrigramCount() const { return statedCounts_[2]; }

    void forEachBigram(FunctionRef<void(const Bigram&)> visit) const;
    void forEachTrigram(FunctionRef<void(const Trigram&)> visit) const;

private:
    TrigramModelFile() = default;

    struct BigramEntry {
        uint32_t word;
        uint32_t backoff;
        uint32_t probability;
        uint32_t next;
    };
    BigramEntry bigramAt(uint64_t index) const;
    uint32_t unigramNext(uint32_t id) const;
    float tableValue(int table, uint32_t index) const;

    std::span<const std::byte> bytes_;
    uint32_t wordCount_ = 0;
    uint64_t statedCounts_[3] = {0, 0, 0};
    uint64_t bigramCount_ = 0;
    uint64_t trigramCount_ = 0;
    size_t tablesOffset_ = 0;
    size_t unigramsOffset_ = 0;
    size_t bigramsOffset_ = 0;
    size_t trigramsOffset_ = 0;
    unsigned wordBits_ = 0;
    unsigned bigramNextBits_ = 0;
    std::vector<std::string_view> words_;
};

}  // namespace corvaline::model
