#include "Platform/Model/Internal/TrigramModelFile.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace corvaline::model {

namespace {

constexpr std::string_view magic = "Trie Language Model";
constexpr size_t tableEntries = 65536;
constexpr unsigned quantisedBits = 16;
constexpr size_t unigramRecordSize = 12;
// log(1.0001): the file's values are logarithms to that base.
const double logBase = std::log1p(1e-4);

template <class T>
T load(std::span<const std::byte> bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The bits needed to write every value up to `maximum`.
unsigned requiredBits(uint64_t maximum) {
    unsigned bits = 0;
    while (bits < 64 && (maximum >> bits) != 0) ++bits;
    return bits;
}

// The byte size of a bit-packed array as the writer lays it out: one entry beyond the count,
// rounded up to bytes, and eight bytes of slack so that every entry can be read as one word.
uint64_t packedSize(uint64_t entries, unsigned bitsPerEntry) { return ((entries + 1) * bitsPerEntry + 7) / 8 + 8; }

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

}  // namespace

std::optional<TrigramModelFile> TrigramModelFile::parse(std::span<const std::byte> bytes, std::string* error) {
    TrigramModelFile model;
    model.bytes_ = bytes;
    const size_t headerSize = magic.size() + 1 + size_t{3} * 4 + 4;
    if (bytes.size() < headerSize || std::memcmp(bytes.data(), magic.data(), magic.size()) != 0) {
        fail(error, "The file is not a trigram model");
        return std::nullopt;
    }
    size_t offset = magic.size();
    if (load<uint8_t>(bytes, offset) != 3) {
        fail(error, "The model is not of order 3");
        return std::nullopt;
    }
    offset += 1;
    for (uint64_t& count : model.statedCounts_) {
        count = load<uint32_t>(bytes, offset);
        offset += 4;
    }
    if (load<int32_t>(bytes, offset) != 1) {
        fail(error, "The model's probabilities are not quantised to 16 bits");
        return std::nullopt;
    }
    offset += 4;
    const uint64_t unigrams = model.statedCounts_[0];
    // Word ids are 32-bit; the largest usable vocabulary leaves room for the sentinel record.
    if (unigrams == 0 || unigrams >= std::numeric_limits<uint32_t>::max()) {
        fail(error, "The model has no words");
        return std::nullopt;
    }
    model.wordCount_ = static_cast<uint32_t>(unigrams);
    model.wordBits_ = requiredBits(unigrams);
    model.bigramNextBits_ = requiredBits(model.statedCounts_[2]);
    const unsigned bigramBits = model.wordBits_ + 2 * quantisedBits + model.bigramNextBits_;
    const unsigned trigramBits = model.wordBits_ + quantisedBits;

    // Every section's size follows from the header; all of it must be there.
    model.tablesOffset_ = offset;
    uint64_t end = offset + 3 * tableEntries * sizeof(float);
    model.unigramsOffset_ = end;
    end += (unigrams + 1) * unigramRecordSize;
    model.bigramsOffset_ = end;
    end += packedSize(model.statedCounts_[1], bigramBits);
    model.trigramsOffset_ = end;
    end += packedSize(model.statedCounts_[2], trigramBits);
    if (end + 4 > bytes.size()) {
        fail(error, "The model is truncated");
        return std::nullopt;
    }
    const int32_t wordBytes = load<int32_t>(bytes, end);
    if (wordBytes < 0 || end + 4 + static_cast<uint64_t>(wordBytes) != bytes.size()) {
        fail(error, "The model's word list does not fill the rest of the file");
        return std::nullopt;
    }

    // The words, one per unigram.
    const auto* text = reinterpret_cast<const char*>(bytes.data() + end + 4);
    model.words_.reserve(unigrams);
    size_t start = 0;
    for (size_t i = 0; i < static_cast<size_t>(wordBytes); ++i) {
        if (text[i] != '\0') continue;
        if (i == start || model.words_.size() == unigrams) {
            fail(error, "The model's word list is malformed");
            return std::nullopt;
        }
        model.words_.emplace_back(text + start, i - start);
        start = i + 1;
    }
    if (start != static_cast<size_t>(wordBytes) || model.words_.size() != unigrams) {
        fail(error, "The model's word list does not match its unigrams");
        return std::nullopt;
    }

    // The unigram ranges: non-decreasing, within the stated bigrams. Where they end is the
    // number of bigrams the trie holds, which may be below the header's count.
    uint32_t previous = 0;
    for (uint32_t id = 0; id <= model.wordCount_; ++id) {
        const uint32_t next = model.unigramNext(id);
        if (next < previous || next > model.statedCounts_[1]) {
            fail(error, "The model's unigram ranges are out of order");
            return std::nullopt;
        }
        previous = next;
    }
    model.bigramCount_ = previous;
    uint32_t previousTrigram = 0;
    for (uint64_t index = 0; index <= model.bigramCount_; ++index) {
        const BigramEntry entry = model.bigramAt(index);
        if (entry.next < previousTrigram || entry.next > model.statedCounts_[2] ||
            (index < model.bigramCount_ && entry.word >= model.wordCount_)) {
            fail(error, "The model's bigrams are malformed");
            return std::nullopt;
        }
        previousTrigram = entry.next;
    }
    model.trigramCount_ = previousTrigram;
    for (uint64_t index = 0; index < model.trigramCount_; ++index) {
        const uint64_t bit = index * trigramBits;
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + model.trigramsOffset_ + bit / 8, sizeof(word));
        if (((word >> (bit % 8)) & ((uint64_t(1) << model.wordBits_) - 1)) >= model.wordCount_) {
            fail(error, "The model's trigrams are malformed");
            return std::nullopt;
        }
    }
    return model;
}

float TrigramModelFile::tableValue(int table, uint32_t index) const {
    const float value = load<float>(bytes_, tablesOffset_ + (static_cast<size_t>(table) * tableEntries + index) * sizeof(float));
    return static_cast<float>(value * logBase);
}

float TrigramModelFile::unigramLogProbability(uint32_t id) const {
    return static_cast<float>(load<float>(bytes_, unigramsOffset_ + id * unigramRecordSize) * logBase);
}

float TrigramModelFile::unigramLogBackoff(uint32_t id) const {
    return static_cast<float>(load<float>(bytes_, unigramsOffset_ + id * unigramRecordSize + 4) * logBase);
}

uint32_t TrigramModelFile::unigramNext(uint32_t id) const {
    return load<uint32_t>(bytes_, unigramsOffset_ + static_cast<size_t>(id) * unigramRecordSize + 8);
}

TrigramModelFile::BigramEntry TrigramModelFile::bigramAt(uint64_t index) const {
    const unsigned bits = wordBits_ + 2 * quantisedBits + bigramNextBits_;
    const uint64_t bit = index * bits;
    const unsigned shift = bit % 8;
    // An entry that runs past one word spans at least nine bytes, and the slack after the last
    // one keeps the second read inside the array.
    uint64_t low = 0;
    uint64_t high = 0;
    std::memcpy(&low, bytes_.data() + bigramsOffset_ + bit / 8, sizeof(low));
    if (shift + bits > 64) std::memcpy(&high, bytes_.data() + bigramsOffset_ + bit / 8 + 8, sizeof(high));
    auto field = [&](unsigned from, unsigned width) -> uint32_t {
        const unsigned at = shift + from;
        uint64_t value = at < 64 ? low >> at : high >> (at - 64);
        if (at > 0 && at < 64 && at + width > 64) value |= high << (64 - at);
        return static_cast<uint32_t>(value & ((uint64_t(1) << width) - 1));
    };
    return BigramEntry{.word = field(0, wordBits_),
                       .backoff = field(wordBits_, quantisedBits),
                       .probability = field(wordBits_ + quantisedBits, quantisedBits),
                       .next = field(wordBits_ + 2 * quantisedBits, bigramNextBits_)};
}

void TrigramModelFile::forEachBigram(FunctionRef<void(const Bigram&)> visit) const {
    for (uint32_t last = 0; last < wordCount_; ++last) {
        const uint32_t end = unigramNext(last + 1);
        for (uint32_t index = unigramNext(last); index < end; ++index) {
            const BigramEntry entry = bigramAt(index);
            visit(Bigram{.first = entry.word,
                         .second = last,
                         .logProbability = tableValue(0, entry.probability),
                         .logBackoff = tableValue(1, entry.backoff)});
        }
    }
}

void TrigramModelFile::forEachTrigram(FunctionRef<void(const Trigram&)> visit) const {
    const unsigned bits = wordBits_ + quantisedBits;
    for (uint32_t last = 0; last < wordCount_; ++last) {
        const uint32_t end = unigramNext(last + 1);
        for (uint32_t index = unigramNext(last); index < end; ++index) {
            const BigramEntry entry = bigramAt(index);
            const uint32_t trigramEnd = bigramAt(index + 1).next;
            for (uint32_t trigram = entry.next; trigram < trigramEnd; ++trigram) {
                const uint64_t bit = uint64_t(trigram) * bits;
                uint64_t word = 0;
                std::memcpy(&word, bytes_.data() + trigramsOffset_ + bit / 8, sizeof(word));
                word >>= bit % 8;
                visit(Trigram{.first = static_cast<uint32_t>(word & ((uint64_t(1) << wordBits_) - 1)),
                              .second = entry.word,
                              .third = last,
                              .logProbability = tableValue(2, static_cast<uint32_t>((word >> wordBits_) & 0xffff))});
            }
        }
    }
}

}  // namespace corvaline::model
