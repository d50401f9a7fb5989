#include "Platform/Model/Internal/MappedFile.h"
#include "Platform/Model/Internal/SuccessorIndex.h"
#include "Platform/Model/Internal/TrigramModelFile.h"
#include "Platform/Model/TrigramInferenceBackend.h"

#include "Tests/Platform/Model/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using model::MappedFile;
using model::SuccessorIndex;
using model::TrigramModelFile;
using testing::RealModelEnvironment;

[[maybe_unused]] RealModelEnvironment& environment = RealModelEnvironment::shared();

const MappedFile& installedModel() {
    static const MappedFile file = *MappedFile::open(RealModelEnvironment::shared().modelPath());
    return file;
}

std::span<const std::byte> asBytes(const std::string& text) {
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

TEST(TrigramModelFileTest, ReadsTheInstalledModelAndToleratesItsStatedBigramCount) {
    std::string error;
    auto model = TrigramModelFile::parse(installedModel().bytes(), &error);
    ASSERT_TRUE(model.has_value()) << error;
    EXPECT_EQ(model->wordCount(), 72547u);
    // The header states six bigrams more than the trie holds.
    EXPECT_EQ(model->statedBigramCount(), 2051547u);
    EXPECT_EQ(model->bigramCount(), 2051541u);
    EXPECT_EQ(model->trigramCount(), 1669625u);
    EXPECT_EQ(model->word(0), "'bout");

    // The unigram distribution sums to one, and so does p(w | of) by the model's backoff.
    double unigrams = 0;
    for (uint32_t id = 0; id < model->wordCount(); ++id) unigrams += std::exp(model->unigramLogProbability(id));
    EXPECT_NEAR(unigrams, 1.0, 1e-3);
    uint32_t of = 0;
    while (model->word(of) != "of") ++of;
    double seen = 0;
    double seenUnigrams = 0;
    uint64_t bigrams = 0;
    model->forEachBigram([&](const TrigramModelFile::Bigram& bigram) {
        ++bigrams;
        if (bigram.first != of) return;
        seen += std::exp(bigram.logProbability);
        seenUnigrams += std::exp(model->unigramLogProbability(bigram.second));
    });
    EXPECT_EQ(bigrams, model->bigramCount());
    EXPECT_NEAR(seen + std::exp(model->unigramLogBackoff(of)) * (1 - seenUnigrams), 1.0, 1e-3);
}

TEST(TrigramModelFileTest, RefusesWhatIsNotAWholeModel) {
    const auto bytes = installedModel().bytes();
    const std::string whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto damaged = [&](size_t at, char value) {
        std::string copy = whole;
        copy[at] = value;
        return copy;
    };
    const struct {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"empty", "", "The file is not a trigram model"},
        {"another file", std::string(4096, 'x'), "The file is not a trigram model"},
        {"another order", damaged(19, 4), "The model is not of order 3"},
        {"unquantised", damaged(32, 0), "The model's probabilities are not quantised to 16 bits"},
        {"truncated in the trie", whole.substr(0, whole.size() / 2), "The model is truncated"},
        {"truncated in the words", whole.substr(0, whole.size() - 100), "The model's word list does not fill the rest of the file"},
        {"a unigram range out of order", damaged(0x24 + 3 * 65536 * 4 + 12 + 8 + 3, '\x7f'), "The model's unigram ranges are out of order"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(TrigramModelFile::parse(asBytes(c.bytes), &error).has_value()) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(SuccessorIndexTest, AnswersWhatFollowsAHistoryAndRefusesAMalformedImage) {
    auto model = TrigramModelFile::parse(installedModel().bytes());
    ASSERT_TRUE(model.has_value());
    const std::string image = SuccessorIndex::build(*model, std::string(64, 'a'));
    testing::TemporaryDirectory directory;
    const auto path = directory.path / "index";
    testing::writeFile(path, image);
    std::string error;
    auto index = SuccessorIndex::open(*MappedFile::open(path.string()), &error);
    ASSERT_TRUE(index.has_value()) << error;
    EXPECT_EQ(index->sourceSha256(), std::string(64, 'a'));

    const uint32_t of = *index->find("of");
    const uint32_t the = *index->find("the");
    EXPECT_EQ(index->word(index->bigramSuccessors(of).front().word), "the");
    const auto successors = index->bigramSuccessors(of);
    EXPECT_TRUE(std::is_sorted(successors.begin(), successors.end(), [](const auto& a, const auto& b) {
        return a.logProbability > b.logProbability;
    }));
    const SuccessorIndex::Context* context = index->context(of, the);
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(index->trigramSuccessors(*context).empty());
    EXPECT_EQ(index->find("zzzzqq"), std::nullopt);
    auto [begin, end] = index->prefixRange("tomor");
    ASSERT_LT(begin, end);
    EXPECT_EQ(index->word(index->alphabetical(begin)), "tomorrow");

    // Every list is in order (most probable first, equal ones by word id), the lists hold as many
    // n-grams as the model, and every 61st n-gram of the model stands under its history with its
    // probability.
    auto inOrder = [](std::span<const SuccessorIndex::Successor> list) {
        return std::is_sorted(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.logProbability != b.logProbability ? a.logProbability > b.logProbability : a.word < b.word;
        });
    };
    auto holds = [](std::span<const SuccessorIndex::Successor> list, uint32_t word, float logProbability) {
        return std::any_of(list.begin(), list.end(),
                           [&](const auto& successor) { return successor.word == word && successor.logProbability == logProbability; });
    };
    size_t misplaced = 0;
    size_t bigrams = 0;
    for (uint32_t first = 0; first < index->wordCount(); ++first) {
        if (!inOrder(index->bigramSuccessors(first))) ++misplaced;
        bigrams += index->bigramSuccessors(first).size();
    }
    EXPECT_EQ(bigrams, model->bigramCount());
    size_t seen = 0;
    model->forEachBigram([&](const TrigramModelFile::Bigram& bigram) {
        if (seen++ % 61 == 0 && !holds(index->bigramSuccessors(bigram.first), bigram.second, bigram.logProbability)) ++misplaced;
    });
    seen = 0;
    model->forEachTrigram([&](const TrigramModelFile::Trigram& trigram) {
        if (seen++ % 61 != 0) return;
        const SuccessorIndex::Context* history = index->context(trigram.first, trigram.second);
        if (!history || !inOrder(index->trigramSuccessors(*history)) ||
            !holds(index->trigramSuccessors(*history), trigram.third, trigram.logProbability)) {
            ++misplaced;
        }
    });
    EXPECT_EQ(misplaced, 0u);

    // Damage that would send a read outside the image is found before anything reads through it.
    const struct {
        const char* what;
        size_t at;
        const char* error;
    } damages[] = {
        {"magic", 0, "The file is not a successor index"},
        {"a count", 12, "The successor index does not have the size its counts give"},
        {"a word offset", 96 + 4 * 10 + 3, "The successor index's words are malformed"},
    };
    for (const auto& damage : damages) {
        std::string copy = image;
        copy[damage.at] = '\x7f';
        testing::writeFile(path, copy);
        EXPECT_FALSE(SuccessorIndex::open(*MappedFile::open(path.string()), &error).has_value()) << damage.what;
        EXPECT_EQ(error, damage.error) << damage.what;
    }
}

// The embedded model downloaded into a cache of its own, as a first start leaves it.
class DownloadedModelCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto manager = std::make_shared<ModelDownloadManager>(configuration);
        auto download = Task<bool>::start([manager]() -> Async<bool> {
            co_await manager->downloadModels();
            co_return true;
        });
        ASSERT_TRUE(testing::drive(executor, download));
        store.emplace(configuration.modelsDirectory, *ModelReleaseManifest::decode(configuration.manifestJSON));
    }

    testing::TemporaryDirectory cache;
    const ModelCacheConfiguration configuration{.modelsDirectory = (cache.path / "models").string(),
                                                .manifestJSON = std::string(ModelCacheConfiguration::standardManifestJSON())};
    TestExecutor executor;
    std::optional<ModelReleaseStore> store;
};

TEST_F(DownloadedModelCacheTest, IsBuiltOnceAndRebuiltWhenItNoLongerMatchesItsRecord) {
    const std::string path = TrigramInferenceBackend::successorIndexPath(store->releaseDirectory());

    auto loadOnce = [&] {
        auto backend = TrigramInferenceBackend::make(configuration);
        return backend->load().failureDescription;
    };
    EXPECT_EQ(loadOnce(), std::nullopt);
    const auto built = std::filesystem::last_write_time(path);
    EXPECT_EQ(loadOnce(), std::nullopt);
    EXPECT_EQ(std::filesystem::last_write_time(path), built) << "a second load builds nothing";

    // One byte of the image changed: its digest no longer matches the record, so it is built again.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(200);
        file.put('\x55');
    }
    const std::string damaged = testing::readFile(path);
    EXPECT_EQ(loadOnce(), std::nullopt);
    EXPECT_NE(testing::readFile(path), damaged);
}

// Where the index or its record cannot be had as files: a directory in the place of either fails
// the load with the file that could not be written and the system's reason; a FIFO in the
// record's place is no record and is never waited on; what writes cut short left beside either
// goes when the model opens.
TEST_F(DownloadedModelCacheTest, ANameThatIsNoFileNeverHangsAndAFailedWriteSaysWhy) {
    const std::filesystem::path index = TrigramInferenceBackend::successorIndexPath(store->releaseDirectory());
    const std::filesystem::path record = index.parent_path() / ".successors-v1.json";
    auto loadOnce = [&] { return TrigramInferenceBackend::make(configuration)->load().failureDescription; };

    const std::pair<std::filesystem::path, std::string> directoriesInTheWay[] = {
        {index, "The model's successor index " + index.string() + " could not be written: Is a directory"},
        {record, "The record of the model's successor index " + record.string() + " could not be written: Is a directory"},
    };
    for (const auto& [inTheWay, failure] : directoriesInTheWay) {
        std::filesystem::remove_all(index);
        std::filesystem::remove_all(record);
        std::filesystem::create_directories(inTheWay / "in-the-way");
        EXPECT_EQ(loadOnce(), failure);
        std::filesystem::remove_all(inTheWay);
    }

    const std::vector<std::filesystem::path> leftovers = {index.parent_path() / "..successors-v1.index.Ab12Cd",
                                                          index.parent_path() / "..successors-v1.json.x9Y8z7"};
    for (const auto& leftover : leftovers) testing::writeFile(leftover, std::string(4096, 'x'));
    EXPECT_EQ(loadOnce(), std::nullopt);
    for (const auto& leftover : leftovers) EXPECT_FALSE(std::filesystem::exists(leftover)) << leftover;

    std::filesystem::remove(record);
    ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
    EXPECT_EQ(loadOnce(), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_regular_file(record)) << "the index is recorded again";
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline
