#include "Platform/Model/Internal/SuccessorIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <vector>

#include <sys/mman.h>

#include "Platform/Model/Internal/TrigramModelFile.h"

namespace corvaline::model {

namespace {

constexpr char magic[8] = {'C', 'V', 'S', 'U', 'C', 'C', 'I', 'X'};
constexpr uint32_t formatVersion = 1;

struct Header {
    char magic[8];
    uint32_t version;
    uint32_t wordCount;
    uint32_t wordBytes;
    uint32_t bigramCount;
    uint32_t contextCount;
    uint32_t trigramCount;
    char sourceSha256[64];
};
static_assert(sizeof(Header) == 96);

constexpr size_t aligned(size_t offset) { return (offset + 3) & ~size_t(3); }

struct Layout {
    size_t wordOffsets, wordBytes, alphabetical, unigrams, byProbability, bigramStarts, bigrams, contextStarts, contexts,
        trigrams, end;

    explicit Layout(const Header& header) {
        const size_t words = header.wordCount;
        wordOffsets = sizeof(Header);
        wordBytes = wordOffsets + (words + 1) * 4;
        alphabetical = aligned(wordBytes + header.wordBytes);
        unigrams = alphabetical + words * 4;
        byProbability = unigrams + words * sizeof(SuccessorIndex::Unigram);
        bigramStarts = byProbability + words * 4;
        bigrams = bigramStarts + (words + 1) * 4;
        contextStarts = bigrams + size_t(header.bigramCount) * sizeof(SuccessorIndex::Successor);
        contexts = contextStarts + (words + 1) * 4;
        trigrams = contexts + size_t(header.contextCount) * sizeof(SuccessorIndex::Context);
        end = trigrams + size_t(header.trigramCount) * sizeof(SuccessorIndex::Successor);
    }
};

template <class T>
void put(std::string& image, size_t offset, const T* values, size_t count) {
    if (count > 0) std::memcpy(image.data() + offset, values, count * sizeof(T));
}

bool bySuccessorOrder(const SuccessorIndex::Successor& a, const SuccessorIndex::Successor& b) {
    return a.logProbability != b.logProbability ? a.logProbability > b.logProbability : a.word < b.word;
}

// Memory for the build's lists straight from the system, given back to it as each list is freed.
// From the allocator, the lists (some 65 MB for the standard model, in pieces of a few to a few
// tens of megabytes) would stay in the arena of the engine's thread for the life of the process.
template <class T>
struct SystemPages {
    using value_type = T;
    SystemPages() = default;
    template <class U>
    SystemPages(const SystemPages<U>&) noexcept {}

    static size_t bytes(size_t count) { return std::max<size_t>(count * sizeof(T), 1); }
    T* allocate(size_t count) {
        if (count > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_alloc();
        void* pages = ::mmap(nullptr, bytes(count), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(pages);
    }
    void deallocate(T* pages, size_t count) noexcept { ::munmap(pages, bytes(count)); }
    template <class U>
    bool operator==(const SystemPages<U>&) const noexcept {
        return true;
    }
};

template <class T>
using BuildList = std::vector<T, SystemPages<T>>;

// `items` grouped by `key` (below `keys`), in order of the key; items of one key keep their order.
template <class T, class Key>
BuildList<T> groupedBy(const BuildList<T>& items, uint32_t keys, Key key) {
    BuildList<size_t> starts(size_t(keys) + 1, 0);
    for (const T& item : items) ++starts[key(item) + 1];
    for (uint32_t k = 0; k < keys; ++k) starts[k + 1] += starts[k];
    BuildList<T> grouped(items.size());
    for (const T& item : items) grouped[starts[key(item)]++] = item;
    return grouped;
}

// Monotonic starts that end exactly at `count`.
bool validStarts(const uint32_t* starts, uint32_t words, uint64_t count) {
    if (starts[0] != 0 || starts[words] != count) return false;
    for (uint32_t i = 0; i < words; ++i) {
        if (starts[i] > starts[i + 1]) return false;
    }
    return true;
}

bool validSuccessors(const SuccessorIndex::Successor* successors, uint64_t count, uint32_t words) {
    for (uint64_t i = 0; i < count; ++i) {
        if (successors[i].word >= words || !std::isfinite(successors[i].logProbability)) return false;
    }
    return true;
}

using Successor = SuccessorIndex::Successor;
using Unigram = SuccessorIndex::Unigram;
using Context = SuccessorIndex::Context;
using Bigram = TrigramModelFile::Bigram;
using Trigram = TrigramModelFile::Trigram;

Header headerOf(uint32_t words, std::string_view sourceSha256) {
    Header header{};
    std::memcpy(header.magic, magic, sizeof(magic));
    header.version = formatVersion;
    header.wordCount = words;
    std::memset(header.sourceSha256, '0', sizeof(header.sourceSha256));
    std::memcpy(header.sourceSha256, sourceSha256.data(), std::min(sourceSha256.size(), sizeof(header.sourceSha256)));
    return header;
}

// Per word its offset into the words' bytes, and one past the last word's end.
struct WordTable {
    BuildList<uint32_t> offsets;
    BuildList<char> text;
};

WordTable wordTable(const TrigramModelFile& model) {
    const uint32_t words = model.wordCount();
    WordTable table{.offsets = BuildList<uint32_t>(size_t(words) + 1, 0), .text = {}};
    size_t textSize = 0;
    for (uint32_t id = 0; id < words; ++id) textSize += model.word(id).size();
    table.text.reserve(textSize);
    for (uint32_t id = 0; id < words; ++id) {
        table.offsets[id] = static_cast<uint32_t>(table.text.size());
        table.text.insert(table.text.end(), model.word(id).begin(), model.word(id).end());
    }
    table.offsets[words] = static_cast<uint32_t>(table.text.size());
    return table;
}

BuildList<uint32_t> alphabeticalOrder(const TrigramModelFile& model) {
    BuildList<uint32_t> alphabetical(model.wordCount());
    std::iota(alphabetical.begin(), alphabetical.end(), 0u);
    std::sort(alphabetical.begin(), alphabetical.end(),
              [&](uint32_t a, uint32_t b) { return model.word(a) < model.word(b); });
    return alphabetical;
}

BuildList<Unigram> unigramsOf(const TrigramModelFile& model) {
    BuildList<Unigram> unigrams(model.wordCount());
    for (uint32_t id = 0; id < model.wordCount(); ++id) {
        unigrams[id] = Unigram{model.unigramLogProbability(id), model.unigramLogBackoff(id)};
    }
    return unigrams;
}

BuildList<uint32_t> probabilityOrder(const BuildList<Unigram>& unigrams) {
    BuildList<uint32_t> byProbability(unigrams.size());
    std::iota(byProbability.begin(), byProbability.end(), 0u);
    std::sort(byProbability.begin(), byProbability.end(), [&](uint32_t a, uint32_t b) {
        return unigrams[a].logProbability != unigrams[b].logProbability ? unigrams[a].logProbability > unigrams[b].logProbability
                                                                        : a < b;
    });
    return byProbability;
}

// The model lists bigrams by their second word, so grouping them by their first leaves each group
// in order of its second word: (first, second) order without a comparison sort.
BuildList<Bigram> bigramsInOrder(const TrigramModelFile& model) {
    BuildList<Bigram> bigrams;
    bigrams.reserve(model.bigramCount());
    model.forEachBigram([&](const Bigram& bigram) { bigrams.push_back(bigram); });
    return groupedBy(bigrams, model.wordCount(), [](const Bigram& bigram) { return bigram.first; });
}

// Successor lists by their first word, with the starts of each word's list.
struct SuccessorLists {
    BuildList<uint32_t> starts;
    BuildList<Successor> successors;
};

// Each first word's successors by probability.
SuccessorLists bigramSuccessorLists(const BuildList<Bigram>& bigrams, uint32_t words) {
    SuccessorLists lists{.starts = BuildList<uint32_t>(size_t(words) + 1, 0), .successors = {}};
    BuildList<Successor>& successors = lists.successors;
    successors.reserve(bigrams.size());
    for (size_t i = 0; i < bigrams.size();) {
        const uint32_t first = bigrams[i].first;
        const size_t begin = successors.size();
        for (; i < bigrams.size() && bigrams[i].first == first; ++i) {
            successors.push_back(Successor{bigrams[i].second, bigrams[i].logProbability});
        }
        std::sort(successors.begin() + static_cast<std::ptrdiff_t>(begin), successors.end(), bySuccessorOrder);
        lists.starts[first + 1] = static_cast<uint32_t>(successors.size() - begin);
    }
    for (uint32_t id = 0; id < words; ++id) lists.starts[id + 1] += lists.starts[id];
    return lists;
}

// Trigrams by their history. Grouped by second word, then by first: (first, second) order, each
// history's successors in the model's order; a history's few successors are then sorted by
// probability.
BuildList<Trigram> trigramsInOrder(const TrigramModelFile& model) {
    const uint32_t words = model.wordCount();
    BuildList<Trigram> trigrams;
    trigrams.reserve(model.trigramCount());
    model.forEachTrigram([&](const Trigram& trigram) { trigrams.push_back(trigram); });
    trigrams = groupedBy(trigrams, words, [](const Trigram& trigram) { return trigram.second; });
    trigrams = groupedBy(trigrams, words, [](const Trigram& trigram) { return trigram.first; });
    for (size_t begin = 0; begin < trigrams.size();) {
        size_t end = begin + 1;
        while (end < trigrams.size() && trigrams[end].first == trigrams[begin].first &&
               trigrams[end].second == trigrams[begin].second) {
            ++end;
        }
        std::sort(trigrams.begin() + static_cast<std::ptrdiff_t>(begin), trigrams.begin() + static_cast<std::ptrdiff_t>(end),
                  [](const Trigram& a, const Trigram& b) {
                      return a.logProbability != b.logProbability ? a.logProbability > b.logProbability : a.third < b.third;
                  });
        begin = end;
    }
    return trigrams;
}

// The contexts by their first word, and the trigram successors they point into.
struct ContextLists {
    BuildList<uint32_t> starts;
    BuildList<Context> contexts;
    BuildList<Successor> successors;
};

// The contexts are the trigrams' histories and the bigrams with a backoff, both lists in
// (first, second) order.
ContextLists contextLists(const BuildList<Bigram>& bigrams, const BuildList<Trigram>& trigrams, uint32_t words) {
    ContextLists lists{.starts = BuildList<uint32_t>(size_t(words) + 1, 0), .contexts = {}, .successors = {}};
    lists.successors.reserve(trigrams.size());
    size_t b = 0;
    size_t t = 0;
    while (b < bigrams.size() || t < trigrams.size()) {
        // The next history in (first, second) order, from either list.
        const bool fromBigram =
            t == trigrams.size() ||
            (b < bigrams.size() && std::pair(bigrams[b].first, bigrams[b].second) <= std::pair(trigrams[t].first, trigrams[t].second));
        const uint32_t first = fromBigram ? bigrams[b].first : trigrams[t].first;
        const uint32_t second = fromBigram ? bigrams[b].second : trigrams[t].second;
        float logBackoff = 0;
        if (b < bigrams.size() && bigrams[b].first == first && bigrams[b].second == second) logBackoff = bigrams[b++].logBackoff;
        const auto start = static_cast<uint32_t>(lists.successors.size());
        for (; t < trigrams.size() && trigrams[t].first == first && trigrams[t].second == second; ++t) {
            lists.successors.push_back(Successor{trigrams[t].third, trigrams[t].logProbability});
        }
        const auto end = static_cast<uint32_t>(lists.successors.size());
        if (logBackoff == 0 && start == end) continue;
        lists.contexts.push_back(Context{second, logBackoff, start, end});
        ++lists.starts[first + 1];
    }
    for (uint32_t id = 0; id < words; ++id) lists.starts[id + 1] += lists.starts[id];
    return lists;
}

}  // namespace

std::string SuccessorIndex::build(const TrigramModelFile& model, std::string_view sourceSha256) {
    const uint32_t words = model.wordCount();
    Header header = headerOf(words, sourceSha256);
    const WordTable table = wordTable(model);
    const BuildList<uint32_t> alphabetical = alphabeticalOrder(model);
    const BuildList<Unigram> unigrams = unigramsOf(model);
    const BuildList<uint32_t> byProbability = probabilityOrder(unigrams);
    const BuildList<Bigram> bigrams = bigramsInOrder(model);
    const SuccessorLists bigramLists = bigramSuccessorLists(bigrams, words);
    const ContextLists histories = contextLists(bigrams, trigramsInOrder(model), words);
    header.wordBytes = static_cast<uint32_t>(table.text.size());
    header.bigramCount = static_cast<uint32_t>(bigramLists.successors.size());
    header.contextCount = static_cast<uint32_t>(histories.contexts.size());
    header.trigramCount = static_cast<uint32_t>(histories.successors.size());

    const Layout layout(header);
    std::string image(layout.end, '\0');
    put(image, 0, &header, 1);
    put(image, layout.wordOffsets, table.offsets.data(), table.offsets.size());
    put(image, layout.wordBytes, table.text.data(), table.text.size());
    put(image, layout.alphabetical, alphabetical.data(), alphabetical.size());
    put(image, layout.unigrams, unigrams.data(), unigrams.size());
    put(image, layout.byProbability, byProbability.data(), byProbability.size());
    put(image, layout.bigramStarts, bigramLists.starts.data(), bigramLists.starts.size());
    put(image, layout.bigrams, bigramLists.successors.data(), bigramLists.successors.size());
    put(image, layout.contextStarts, histories.starts.data(), histories.starts.size());
    put(image, layout.contexts, histories.contexts.data(), histories.contexts.size());
    put(image, layout.trigrams, histories.successors.data(), histories.successors.size());
    return image;
}

std::optional<SuccessorIndex> SuccessorIndex::open(MappedFile file, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<SuccessorIndex> {
        if (error) *error = why;
        return std::nullopt;
    };
    const std::span<const std::byte> bytes = file.bytes();
    Header header{};
    if (bytes.size() < sizeof(Header)) return fail("The successor index is truncated");
    std::memcpy(&header, bytes.data(), sizeof(Header));
    if (std::memcmp(header.magic, magic, sizeof(magic)) != 0) return fail("The file is not a successor index");
    if (header.version != formatVersion) return fail("The successor index has another format version");
    if (header.wordCount == 0 || header.wordCount == std::numeric_limits<uint32_t>::max()) {
        return fail("The successor index has no words");
    }
    const Layout layout(header);
    if (layout.end != bytes.size()) return fail("The successor index does not have the size its counts give");

    SuccessorIndex index(std::move(file));
    const auto* base = reinterpret_cast<const char*>(index.file_.bytes().data());
    const uint32_t words = header.wordCount;
    index.wordCount_ = words;
    index.wordOffsets_ = reinterpret_cast<const uint32_t*>(base + layout.wordOffsets);
    index.wordBytes_ = base + layout.wordBytes;
    index.alphabetical_ = reinterpret_cast<const uint32_t*>(base + layout.alphabetical);
    index.unigrams_ = reinterpret_cast<const Unigram*>(base + layout.unigrams);
    index.unigramsByProbability_ = reinterpret_cast<const uint32_t*>(base + layout.byProbability);
    index.bigramStarts_ = reinterpret_cast<const uint32_t*>(base + layout.bigramStarts);
    index.bigrams_ = reinterpret_cast<const Successor*>(base + layout.bigrams);
    index.contextStarts_ = reinterpret_cast<const uint32_t*>(base + layout.contextStarts);
    index.contexts_ = reinterpret_cast<const Context*>(base + layout.contexts);
    index.trigrams_ = reinterpret_cast<const Successor*>(base + layout.trigrams);

    // Every offset, id and range must stay inside the image before anything reads through it.
    if (!validStarts(index.wordOffsets_, words, header.wordBytes)) return fail("The successor index's words are malformed");
    for (uint32_t position = 0; position < words; ++position) {
        if (index.alphabetical_[position] >= words || index.unigramsByProbability_[position] >= words) {
            return fail("The successor index's word orders are malformed");
        }
        if (position > 0 && !(index.word(index.alphabetical_[position - 1]) < index.word(index.alphabetical_[position]))) {
            return fail("The successor index's words are not in order");
        }
    }
    if (!validStarts(index.bigramStarts_, words, header.bigramCount) ||
        !validSuccessors(index.bigrams_, header.bigramCount, words)) {
        return fail("The successor index's bigrams are malformed");
    }
    if (!validStarts(index.contextStarts_, words, header.contextCount)) return fail("The successor index's contexts are malformed");
    for (uint32_t first = 0; first < words; ++first) {
        for (uint32_t i = index.contextStarts_[first]; i < index.contextStarts_[first + 1]; ++i) {
            const Context& context = index.contexts_[i];
            if (context.word >= words || context.trigramStart > context.trigramEnd || context.trigramEnd > header.trigramCount ||
                (i > index.contextStarts_[first] && index.contexts_[i - 1].word >= context.word)) {
                return fail("The successor index's contexts are malformed");
            }
        }
    }
    if (!validSuccessors(index.trigrams_, header.trigramCount, words)) return fail("The successor index's trigrams are malformed");
    return index;
}

std::string_view SuccessorIndex::sourceSha256() const {
    return {reinterpret_cast<const char*>(file_.bytes().data()) + offsetof(Header, sourceSha256), 64};
}

std::string_view SuccessorIndex::word(uint32_t id) const {
    return {wordBytes_ + wordOffsets_[id], wordOffsets_[id + 1] - wordOffsets_[id]};
}

std::optional<uint32_t> SuccessorIndex::find(std::string_view text) const {
    auto [begin, end] = prefixRange(text);
    if (begin < end && word(alphabetical_[begin]) == text) return alphabetical_[begin];
    return std::nullopt;
}

std::pair<uint32_t, uint32_t> SuccessorIndex::prefixRange(std::string_view prefix) const {
    const uint32_t* first = alphabetical_;
    const uint32_t* last = alphabetical_ + wordCount_;
    const uint32_t* begin =
        std::lower_bound(first, last, prefix, [&](uint32_t id, std::string_view value) { return word(id) < value; });
    const uint32_t* end = std::upper_bound(begin, last, prefix, [&](std::string_view value, uint32_t id) {
        return value < word(id).substr(0, value.size());
    });
    return {static_cast<uint32_t>(begin - first), static_cast<uint32_t>(end - first)};
}

std::span<const SuccessorIndex::Successor> SuccessorIndex::bigramSuccessors(uint32_t first) const {
    return {bigrams_ + bigramStarts_[first], bigramStarts_[first + 1] - bigramStarts_[first]};
}

const SuccessorIndex::Context* SuccessorIndex::context(uint32_t first, uint32_t second) const {
    const Context* begin = contexts_ + contextStarts_[first];
    const Context* end = contexts_ + contextStarts_[first + 1];
    const Context* found =
        std::lower_bound(begin, end, second, [](const Context& context, uint32_t word) { return context.word < word; });
    return found != end && found->word == second ? found : nullptr;
}

std::span<const SuccessorIndex::Successor> SuccessorIndex::trigramSuccessors(const Context& context) const {
    return {trigrams_ + context.trigramStart, context.trigramEnd - context.trigramStart};
}

}  // namespace corvaline::model
