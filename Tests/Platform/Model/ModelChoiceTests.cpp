#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/Internal/FallbackInferenceBackend.h"
#include "Platform/Model/Internal/GgufModelProof.h"
#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/ModelDownloadManager.h"
#include "Platform/Model/ModelHubSource.h"
#include "Platform/Model/ModelReleaseManifest.h"
#include "Platform/Model/ModelReleaseStore.h"

#include "Platform/Core/Concurrency/Task.h"
#include "Tests/Main/SharedSuccessorIndex.h"
#include "Tests/Platform/Model/DamagedGgufFiles.h"
#include "Tests/Platform/Model/ModelTestSupport.h"
#include "Tests/Platform/Model/TinyGgufWriter.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::TemporaryDirectory;

// XDG_CONFIG_HOME and XDG_DATA_HOME point into a directory of the test's own while it runs.
class ModelChoiceTest : public ::testing::Test {
public:
    ModelChoiceTest() {
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(variable);
            saved_.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("XDG_CONFIG_HOME", (directory.path / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (directory.path / "data").c_str(), 1);
        std::filesystem::create_directories(directory.path / "config" / "corvaline");
        ModelCacheConfiguration::setModelProblemSinkForTesting([this](const std::string& message) { problems.push_back(message); });
        ModelCacheConfiguration::forgetLocalDigestsForTesting();
    }
    ~ModelChoiceTest() override {
        ModelCacheConfiguration::setModelProblemSinkForTesting(nullptr);
        for (const auto& [variable, value] : saved_) {
            if (value) {
                setenv(variable.c_str(), value->c_str(), 1);
            } else {
                unsetenv(variable.c_str());
            }
        }
    }

    void choose(const std::string& setting) { testing::writeFile(ModelCacheConfiguration::modelChoicePath(), setting); }
    // Chosen, and its digest taken (as a start before this one would have).
    void chooseFile(const std::filesystem::path& model) {
        chooseUnread(model);
        ModelCacheConfiguration::readModelChoice(ModelCacheConfiguration::modelChoicePath());
    }
    void chooseUnread(const std::filesystem::path& model) { choose(R"({"gguf": ")" + model.string() + R"("})"); }

    std::filesystem::path tinyModel(const std::string& name = "tiny chat.gguf") {
        const auto path = directory.path / name;
        testing::writeTinyGguf(path, {.words = {"thanks", "for", "your", "help"}});
        return path;
    }

    void download(const ModelCacheConfiguration& configuration, std::vector<std::string>* files = nullptr) {
        auto manager = std::make_shared<ModelDownloadManager>(configuration);
        manager->setStateChangeHandler([files](const ModelDownloadManager::DownloadState& state) {
            const auto* progress = state.as<ModelDownloadManager::DownloadState::Progress>();
            if (files && progress && progress->progress.currentFileName &&
                (files->empty() || files->back() != *progress->progress.currentFileName)) {
                files->push_back(*progress->progress.currentFileName);
            }
        });
        auto task = Task<bool>::start([manager]() -> Async<bool> {
            co_await manager->downloadModels();
            co_return manager->areModelsDownloaded();
        });
        ASSERT_TRUE(testing::drive(executor, task));
        ASSERT_TRUE(task.result());
        testing::shareSuccessorIndex(configuration);
    }

    // The standard engine as the application makes it: its model, or its failure.
    std::pair<std::optional<ModelReleaseDescriptor>, std::optional<std::string>> load(std::shared_ptr<InferenceEngine> engine) {
        auto task = Task<std::pair<std::optional<ModelReleaseDescriptor>, std::optional<std::string>>>::start(
            [engine]() -> Async<std::pair<std::optional<ModelReleaseDescriptor>, std::optional<std::string>>> {
                co_await engine->load();
                co_return std::make_pair(co_await engine->loadedModelReleaseDescriptor(), co_await engine->lastLoadFailureDescription());
            });
        EXPECT_TRUE(testing::drive(executor, task));
        return task.result();
    }
    std::shared_ptr<InferenceEngine> standardEngine() {
        return InferenceEngine::make(model::backendFor(ModelCacheConfiguration::standard()));
    }

    TemporaryDirectory directory;
    TestExecutor executor;
    std::vector<std::string> problems;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ModelChoiceTest, TheSettingNamesAGgufByPathOrByAddressAndAnythingElseIsRefusedClearly) {
    const auto model = tinyModel();
    const std::string digest = *model::sha256OfFile(model.string());
    const auto text = directory.path / "notes.gguf";
    testing::writeFile(text, std::string(4096, 'x'));
    const auto truncated = directory.path / "cut.gguf";
    testing::writeFile(truncated, testing::readFile(model).substr(0, std::filesystem::file_size(model) - 64));
    const std::string hex = std::string(64, 'a');
    struct Case {
        std::string label;
        std::optional<std::string> setting;
        // Absent: the hub's default model, with no problem; "!text": a problem that says text (and
        // the embedded model alone).
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"no setting", std::nullopt, std::nullopt},
        {"no model named", "{}", std::nullopt},
        {"null", R"({"gguf": null})", std::nullopt},
        {"a local file", R"({"gguf": ")" + model.string() + R"("})",
         "tiny-chat sha256-" + digest.substr(0, 16) + " file://" + directory.path.string() + "/tiny%20chat.gguf " +
             std::to_string(std::filesystem::file_size(model)) + " " + digest},
        {"an address", R"({"gguf": {"url": "https://models.example.org/q/small-chat.gguf?v=2", "size": 1234, "sha256": ")" + hex + R"("}})",
         "small-chat sha256-aaaaaaaaaaaaaaaa https://models.example.org/q/small-chat.gguf?v=2 1234 " + hex},
        {"not JSON", "gguf = small.gguf", "!the setting is not a JSON object"},
        {"a relative path", R"({"gguf": "models/small.gguf"})", "!\"models/small.gguf\" is not an absolute path"},
        {"a missing file", R"({"gguf": "/nonexistent/small.gguf"})", "!/nonexistent/small.gguf is not a readable file"},
        {"a directory", R"({"gguf": ")" + directory.path.string() + R"("})", "!is not a readable file"},
        {"a file that is no GGUF", R"({"gguf": ")" + text.string() + R"("})", "!" + text.string() + ": it is not a GGUF model file"},
        {"a GGUF cut short", R"({"gguf": ")" + truncated.string() + R"("})", "!" + truncated.string() + ": it is truncated"},
        {"plain http", R"({"gguf": {"url": "http://models.example.org/small.gguf", "size": 1, "sha256": ")" + hex + R"("}})",
         "!\"url\" must be an https address"},
        {"no digest", R"({"gguf": {"url": "https://models.example.org/small.gguf", "size": 1}})",
         "!an address needs its \"size\" and \"sha256\""},
        {"a bad digest", R"({"gguf": {"url": "https://models.example.org/small.gguf", "size": 1, "sha256": "xyz"}})",
         "!The SHA-256 of model.gguf is missing or malformed"},
        {"a negative size", R"({"gguf": {"url": "https://models.example.org/small.gguf", "size": -1, "sha256": ")" + hex + R"("}})",
         "!The size of model.gguf is missing or not a whole number"},
        {"a number", R"({"gguf": 5})", "!\"gguf\" must be a path or an object"},
        {"a stop that is no object", R"({"gguf": ")" + model.string() + R"(", "stop": 0.2})", "!\"stop\" must be an object"},
        {"a stop of no known setting", R"({"gguf": ")" + model.string() + R"(", "stop": {"minimumProbability": 0.2}})",
         "!\"stop\" has no setting \"minimumProbability\""},
        {"a probability above one", R"({"gguf": ")" + model.string() + R"(", "stop": {"minimumTokenProbability": 2}})",
         "!\"minimumTokenProbability\" must be a number from 0 to 1"},
        {"a negative entropy", R"({"gguf": ")" + model.string() + R"(", "stop": {"maximumEntropyNats": -1}})",
         "!\"maximumEntropyNats\" must be a number of at least 0"},
        {"a chat turn's share above one", R"({"gguf": ")" + model.string() + R"(", "stop": {"chatTurn": {"minimumCompletionShare": 1.5}}})",
         "!\"minimumCompletionShare\" must be a number from 0 to 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(ModelCacheConfiguration::modelChoicePath());
        if (c.setting) choose(*c.setting);
        const auto choice = ModelCacheConfiguration::readModelChoice(ModelCacheConfiguration::modelChoicePath());
        const ModelCacheConfiguration standard = ModelCacheConfiguration::standard();
        if (!c.expected || c.expected->starts_with("!")) {
            EXPECT_FALSE(choice.manifestJSON.has_value());
            EXPECT_FALSE(choice.hubSource.has_value());
            if (c.expected) {
                EXPECT_EQ(standard.manifestJSON, ModelCacheConfiguration::standardManifestJSON());
                EXPECT_TRUE(standard.fallbackManifestJSON.empty());
                EXPECT_FALSE(standard.hubSource.has_value());
            } else {
                EXPECT_EQ(standard.hubSource, ModelHubSource::standard());
                EXPECT_EQ(standard.manifestJSON, ModelHubSource::standard().pinnedManifestJSON(ModelHubSource::endpoint()));
                EXPECT_EQ(standard.fallbackManifestJSON, ModelCacheConfiguration::standardManifestJSON());
            }
            if (c.expected) {
                ASSERT_TRUE(choice.problem.has_value());
                EXPECT_NE(choice.problem->find("The model chosen in " + ModelCacheConfiguration::modelChoicePath() + " cannot be used: "),
                          std::string::npos);
                EXPECT_NE(choice.problem->find(c.expected->substr(1)), std::string::npos) << *choice.problem;
            } else {
                EXPECT_FALSE(choice.problem.has_value());
            }
            continue;
        }
        ASSERT_TRUE(choice.manifestJSON.has_value()) << choice.problem.value_or("");
        auto manifest = ModelReleaseManifest::decode(*choice.manifestJSON);
        ASSERT_TRUE(manifest.has_value());
        EXPECT_EQ(manifest->kind(), ModelReleaseKind::gguf);
        const ModelReleaseFile& file = manifest->files().front();
        EXPECT_EQ(manifest->name() + " " + manifest->version() + " " + file.url + " " + std::to_string(file.size) + " " + file.sha256,
                  *c.expected);
        EXPECT_EQ(standard.manifestJSON, *choice.manifestJSON);
        EXPECT_EQ(standard.fallbackManifestJSON, ModelCacheConfiguration::standardManifestJSON());
    }
    // Each problem was reported once, however often the standard configuration was read.
    EXPECT_EQ(problems.size(), 16u);
}

TEST_F(ModelChoiceTest, TheSettingNamesAModelOfTheHubOrTheEmbeddedModelAlone) {
    struct Case {
        std::string setting;
        // "repository@revision", "default" (the hub's default model), "embedded", or "!problem".
        std::string expected;
    };
    const std::vector<Case> cases = {
        {R"({"hub": "tiny-lab/TinyChat-1M"})", "tiny-lab/TinyChat-1M@main"},
        {R"({"hub": "tiny-lab/TinyChat-1M", "revision": "v1.1", "stop": {"minimumTokenProbability": 0.5}})",
         "tiny-lab/TinyChat-1M@v1.1"},
        {R"({"embedded": true})", "embedded"},
        {R"({"embedded": false})", "default"},
        {R"({"hub": "no-owner"})", "!\"no-owner\" is not a model of the hub"},
        {R"({"hub": "../../etc"})", "!is not a model of the hub"},
        {R"({"hub": 7})", "!\"hub\" must name a model as \"owner/name\""},
        {R"({"hub": "a/b", "revision": 3})", "!\"revision\" must be a branch, a tag or a commit"},
        {R"({"hub": "a/b", "gguf": "/x.gguf"})", "!it names both \"hub\" and \"gguf\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        choose(c.setting);
        const ModelCacheConfiguration standard = ModelCacheConfiguration::standard();
        if (c.expected.starts_with("!") || c.expected == "embedded") {
            EXPECT_FALSE(standard.hubSource.has_value());
            EXPECT_EQ(standard.manifestJSON, ModelCacheConfiguration::standardManifestJSON());
            EXPECT_TRUE(standard.fallbackManifestJSON.empty());
            if (c.expected.starts_with("!")) {
                ASSERT_FALSE(problems.empty());
                EXPECT_NE(problems.back().find(c.expected.substr(1)), std::string::npos) << problems.back();
            }
            continue;
        }
        ASSERT_TRUE(standard.hubSource.has_value());
        if (c.expected == "default") {
            EXPECT_EQ(standard.hubSource, ModelHubSource::standard());
            continue;
        }
        // Not asked for yet: the release is unknown, and nothing about it was taken on trust.
        EXPECT_TRUE(standard.manifestJSON.empty());
        EXPECT_EQ(standard.hubSource->repository() + "@" + standard.hubSource->revision(), c.expected);
        EXPECT_EQ(standard.fallbackManifestJSON, ModelCacheConfiguration::standardManifestJSON());
        EXPECT_EQ(ModelCacheConfiguration::primaryModel().name, "tiny-lab/TinyChat-1M");
        if (c.setting.find("stop") != std::string::npos) {
            EXPECT_EQ(standard.generationStop.minimumTokenProbability, 0.5);
        }
    }
    EXPECT_EQ(problems.size(), 5u);

    std::filesystem::remove(ModelCacheConfiguration::modelChoicePath());
    EXPECT_EQ(ModelCacheConfiguration::primaryModel().name, ModelHubSource::standard().repository());
    // The size of the pinned files of SmolLM2-360M, as the onboarding gives it.
    EXPECT_NEAR(ModelCacheConfiguration::primaryModel().sizeGigabytes, 0.726, 0.001);
}

TEST_F(ModelChoiceTest, APersonSwitchesToAGgufModelAndBackWithoutDownloadingAgain) {
    chooseFile(tinyModel());
    std::vector<std::string> files;
    download(ModelCacheConfiguration::standard(), &files);
    // The embedded model first (it serves whenever the chosen one cannot), then the chosen one.
    EXPECT_EQ(files, (std::vector<std::string>{"en-us.lm.bin", "model.gguf"}));
    auto [descriptor, failure] = load(standardEngine());
    ASSERT_TRUE(descriptor.has_value()) << failure.value_or("");
    EXPECT_EQ(descriptor->name, "tiny-chat");
    EXPECT_TRUE(problems.empty());

    // To the embedded model alone: its release is already there.
    choose(R"({"embedded": true})");
    EXPECT_TRUE(ModelDownloadManager(ModelCacheConfiguration::standard()).areModelsDownloaded());
    std::tie(descriptor, failure) = load(standardEngine());
    ASSERT_TRUE(descriptor.has_value()) << failure.value_or("");
    EXPECT_EQ(descriptor->name, "english-trigram");

    // And to the GGUF again: still verified in the cache.
    chooseFile(directory.path / "tiny chat.gguf");
    EXPECT_TRUE(ModelDownloadManager(ModelCacheConfiguration::standard()).areModelsDownloaded());
    EXPECT_EQ(load(standardEngine()).first->name, "tiny-chat");
}

TEST_F(ModelChoiceTest, TheSettingChangesWhenAGgufModelStopsAsUnsure) {
    const auto model = tinyModel();
    auto run = [&](const std::string& stop) {
        choose(R"({"gguf": ")" + model.string() + R"(", "stop": )" + stop + "}");
        ModelCacheConfiguration::readModelChoice(ModelCacheConfiguration::modelChoicePath());
        download(ModelCacheConfiguration::standard());
        auto engine = standardEngine();
        EXPECT_EQ(load(engine).first->name, "tiny-chat");
        auto task = Task<InferenceExecutionResult>::start([engine]() {
            return engine->executeRaw(InferenceExecutionRequest{.prompt = "thanks for", .maximumTokenCount = 2, .cacheScope = InferenceCacheScope("s"), .cancellationID = {"x"}},
                                      nullptr);
        });
        EXPECT_TRUE(testing::drive(executor, task));
        return task.result().text.value_or("");
    };
    EXPECT_EQ(ModelCacheConfiguration::standard().generationStop, ModelGenerationStop::standard());
    // A random model is never sure of a token: only without a stop does it show any.
    EXPECT_EQ(run(R"({"minimumTokenProbability": 1})"), "");
    EXPECT_EQ(ModelCacheConfiguration::standard().generationStop,
              (ModelGenerationStop{.minimumTokenProbability = 1}));
    // A chat turn's bars are the others' but for those it gives.
    run(R"({"chatTurn": {"minimumTokenProbability": 0.5}, "minimumTokenProbability": 1, "minimumCompletionShare": 0.4})");
    EXPECT_EQ(ModelCacheConfiguration::standard().generationStop,
              (ModelGenerationStop{.minimumTokenProbability = 1,
                                   .minimumCompletionShare = 0.4,
                                   .chatTurn = ModelGenerationBars{.minimumTokenProbability = 0.5, .minimumCompletionShare = 0.4}}));
    EXPECT_NE(run(R"({"minimumTokenProbability": 0, "minimumLogitMargin": 0})"), "");
    EXPECT_EQ(run(R"({"minimumTokenProbability": 0, "maximumEntropyNats": 0})"), "");
    EXPECT_TRUE(problems.empty());
}

TEST_F(ModelChoiceTest, AChosenModelThatCannotBeUsedIsReportedOnceAndTheEmbeddedModelServes) {
    // A file that is no model: refused as it is chosen, before anything copies it into the cache.
    const auto notAModel = directory.path / "notes.gguf";
    testing::writeFile(notAModel, std::string(4096, 'x'));
    chooseFile(notAModel);
    download(ModelCacheConfiguration::standard());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(ModelCacheConfiguration::standardModelsDirectory()) / "notes"));
    auto engine = standardEngine();
    auto [descriptor, failure] = load(engine);
    ASSERT_TRUE(descriptor.has_value()) << failure.value_or("");
    EXPECT_EQ(descriptor->name, "english-trigram");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems.front(), "The model chosen in " + ModelCacheConfiguration::modelChoicePath() + " cannot be used: " +
                                    notAModel.string() + ": it is not a GGUF model file. The embedded model serves instead.");
    auto run = Task<InferenceExecutionResult>::start([engine]() {
        return engine->executeRaw(InferenceExecutionRequest{.prompt = "I apologize for the inconv", .maximumTokenCount = 1, .cacheScope = InferenceCacheScope("s"), .cancellationID = {"x"}},
                                  nullptr);
    });
    ASSERT_TRUE(testing::drive(executor, run));
    EXPECT_EQ(run.result().text, "enience");
    // Unloaded and loaded again (a pause and a resume): not reported a second time.
    auto again = Task<bool>::start([engine]() -> Async<bool> {
        co_await engine->unload();
        co_await engine->load();
        co_return co_await engine->ready();
    });
    ASSERT_TRUE(testing::drive(executor, again));
    EXPECT_TRUE(again.result());
    EXPECT_EQ(problems.size(), 1u);

    // A chosen model damaged after it was verified: the same.
    chooseFile(tinyModel());
    download(ModelCacheConfiguration::standard());
    auto manifest = ModelReleaseManifest::decode(ModelCacheConfiguration::standard().manifestJSON);
    const std::string path = ModelReleaseStore(ModelCacheConfiguration::standardModelsDirectory(), *manifest).pathOf(manifest->files().front());
    // One byte changed in place, its time kept: the stamp still names it, its digest does not.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ::chmod(path.c_str(), 0644);
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-1, std::ios::end);
        file.put('\x7f');
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    std::tie(descriptor, failure) = load(standardEngine());
    ASSERT_TRUE(descriptor.has_value()) << failure.value_or("");
    EXPECT_EQ(descriptor->name, "english-trigram");
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems.back().find("The chosen model tiny-chat cannot be used: The model file model.gguf failed verification"),
              std::string::npos)
        << problems.back();
}

// A chosen file that would end the application when loaded (each damage below stops the
// runtime in its loader or at the first token) is tried in a process of its own: the embedded
// model serves, why is said once, and every later start (a new process) refuses it from its
// record, without trying it again and without ending.
TEST_F(ModelChoiceTest, AChosenModelThatWouldEndTheAppIsRefusedAtEveryStartAndTheEmbeddedModelServes) {
    for (const testing::GgufDamage& damage : testing::ggufDamages()) {
        SCOPED_TRACE(damage.label);
        const auto chosen = testing::writeDamagedGguf(directory.path / "damaged.gguf", damage);
        chooseFile(chosen);
        download(ModelCacheConfiguration::standard());
        const uint64_t proven = model::ggufProversStartedForTesting();
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            problems.clear();
            ModelCacheConfiguration::setModelProblemSinkForTesting([this](const std::string& message) { problems.push_back(message); });
            ModelCacheConfiguration::forgetLocalDigestsForTesting();
            auto engine = standardEngine();
            auto [descriptor, failure] = load(engine);
            ASSERT_TRUE(descriptor.has_value()) << failure.value_or("");
            EXPECT_EQ(descriptor->name, "english-trigram");
            ASSERT_EQ(problems.size(), 1u);
            const std::string said =
                "The chosen model damaged cannot be used: The model file model.gguf cannot be loaded: a trial run "
                "of it ended with signal 6 (Aborted): ";
            EXPECT_TRUE(problems.front().starts_with(said)) << problems.front();
            EXPECT_TRUE(problems.front().ends_with(damage.assertion + ". The embedded model serves meanwhile.")) << problems.front();
            auto run = Task<InferenceExecutionResult>::start([engine]() {
                return engine->executeRaw(InferenceExecutionRequest{.prompt = "I apologize for the inconv", .maximumTokenCount = 1, .cacheScope = InferenceCacheScope("s"), .cancellationID = {"x"}},
                                          nullptr);
            });
            ASSERT_TRUE(testing::drive(executor, run));
            EXPECT_EQ(run.result().text, "enience");
            EXPECT_EQ(model::ggufProversStartedForTesting(), proven + 1);
        }
    }
}

// A local model is hashed once for each state of the file, never on the main thread: the first
// start takes the digest on a queue while the embedded model serves, later starts (new
// processes) find it kept with the file's size, modification time and inode.
TEST_F(ModelChoiceTest, ALocalModelIsHashedOnceAndNeverOnTheMainThread) {
    const auto chosen = tinyModel();
    chooseUnread(chosen);
    const uint64_t before = ModelCacheConfiguration::localDigestsTakenForTesting();
    ModelCacheConfiguration first = ModelCacheConfiguration::standard();
    EXPECT_EQ(first.manifestJSON, ModelCacheConfiguration::standardManifestJSON());
    EXPECT_EQ(ModelCacheConfiguration::localDigestsTakenForTesting(), before) << "hashed on the main thread";
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems.front().find(chosen.string() + " is being read for the first time"), std::string::npos) << problems.front();

    executor.runUntilIdle();
    EXPECT_EQ(ModelCacheConfiguration::localDigestsTakenForTesting(), before + 1);
    const std::string digest = *model::sha256OfFile(chosen.string());
    auto chosenDigest = [] {
        const auto manifest = ModelReleaseManifest::decode(ModelCacheConfiguration::standard().manifestJSON);
        return manifest && manifest->kind() == ModelReleaseKind::gguf ? manifest->files().front().sha256 : std::string();
    };
    EXPECT_EQ(chosenDigest(), digest);

    // A new process: the digest comes from the record beside the cache.
    ModelCacheConfiguration::forgetLocalDigestsForTesting();
    EXPECT_EQ(chosenDigest(), digest);
    EXPECT_EQ(ModelCacheConfiguration::localDigestsTakenForTesting(), before + 1);

    // The file changed: its digest is taken again, off the main thread.
    testing::writeTinyGguf(chosen, {.words = {"thanks", "for", "your", "help", "today"}});
    EXPECT_EQ(chosenDigest(), "");
    executor.runUntilIdle();
    EXPECT_EQ(chosenDigest(), *model::sha256OfFile(chosen.string()));
    EXPECT_EQ(ModelCacheConfiguration::localDigestsTakenForTesting(), before + 2);
}

// A file that is no GGUF model is found so off the main thread, once: later starts refuse it at
// once from the record, without reading it again.
TEST_F(ModelChoiceTest, AFileThatIsNoGgufModelIsFoundOutOnceOffTheMainThread) {
    const auto notAModel = directory.path / "weights.gguf";
    testing::writeFile(notAModel, std::string(1 << 20, '\0'));
    chooseUnread(notAModel);
    const uint64_t before = ModelCacheConfiguration::localDigestsTakenForTesting();
    EXPECT_EQ(ModelCacheConfiguration::standard().manifestJSON, ModelCacheConfiguration::standardManifestJSON());
    executor.runUntilIdle();
    EXPECT_EQ(ModelCacheConfiguration::localDigestsTakenForTesting(), before + 1);
    for (bool newProcess : {false, true}) {
        SCOPED_TRACE(newProcess ? "a later start" : "this start");
        if (newProcess) ModelCacheConfiguration::forgetLocalDigestsForTesting();
        problems.clear();
        ModelCacheConfiguration::setModelProblemSinkForTesting([this](const std::string& message) { problems.push_back(message); });
        EXPECT_EQ(ModelCacheConfiguration::standard().manifestJSON, ModelCacheConfiguration::standardManifestJSON());
        EXPECT_EQ(problems, (std::vector<std::string>{"The model chosen in " + ModelCacheConfiguration::modelChoicePath() +
                                                      " cannot be used: " + notAModel.string() +
                                                      ": it is not a GGUF model file. The embedded model serves instead."}));
        executor.runUntilIdle();
        EXPECT_EQ(ModelCacheConfiguration::localDigestsTakenForTesting(), before + 1) << "read again";
    }
}

// Where the digest cannot be recorded, a start says so, once, instead of reading the model in
// the background for a later start that would never find it; read on the spot it serves. Once
// the record can be written, the digest is taken and kept as usual.
TEST_F(ModelChoiceTest, ADigestThatCannotBeRecordedIsSaidOnceAndTheModelIsNotReadForNothing) {
    const auto chosen = tinyModel();
    chooseUnread(chosen);
    const std::filesystem::path record = std::filesystem::path(ModelCacheConfiguration::standardModelsDirectory()) / ".local-digests.json";
    std::filesystem::create_directories(record / "in-the-way");
    const uint64_t before = ModelCacheConfiguration::localDigestsTakenForTesting();
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(ModelCacheConfiguration::standard().manifestJSON, ModelCacheConfiguration::standardManifestJSON());
        executor.runUntilIdle();
    }
    EXPECT_EQ(ModelCacheConfiguration::localDigestsTakenForTesting(), before) << "read for a digest nothing can keep";
    EXPECT_EQ(problems, (std::vector<std::string>{"The model chosen in " + ModelCacheConfiguration::modelChoicePath() + " cannot be used: " +
                                                  chosen.string() + " is not read: its digest could not be recorded in " +
                                                  record.string() + " (Is a directory). The embedded model serves instead."}));

    problems.clear();
    EXPECT_TRUE(ModelCacheConfiguration::readModelChoice(ModelCacheConfiguration::modelChoicePath()).manifestJSON.has_value());
    EXPECT_EQ(problems, (std::vector<std::string>{"The model " + chosen.string() + " was read, but its digest could not be recorded in " +
                                                  record.string() + " (Is a directory): it is read again at the next start"}));

    std::filesystem::remove_all(record);
    ModelCacheConfiguration::forgetLocalDigestsForTesting();
    EXPECT_EQ(ModelCacheConfiguration::standard().manifestJSON, ModelCacheConfiguration::standardManifestJSON());
    executor.runUntilIdle();
    ModelCacheConfiguration::forgetLocalDigestsForTesting();
    const auto manifest = ModelReleaseManifest::decode(ModelCacheConfiguration::standard().manifestJSON);
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(manifest->kind(), ModelReleaseKind::gguf);
    EXPECT_EQ(ModelCacheConfiguration::localDigestsTakenForTesting(), before + 2);
}

// The chosen file changed after it was chosen, so its copy never verifies: the embedded model is
// downloaded and serves, and why is said whole, once. The next start (a new process) tries again.
TEST_F(ModelChoiceTest, AChosenModelThatCannotBeDownloadedLeavesTheEmbeddedModelServing) {
    const auto chosen = tinyModel();
    chooseFile(chosen);
    const ModelCacheConfiguration configuration = ModelCacheConfiguration::standard();
    testing::writeFile(chosen, "changed after it was chosen");
    auto manager = std::make_shared<ModelDownloadManager>(configuration);
    EXPECT_FALSE(manager->areModelsDownloaded());
    auto task = Task<bool>::start([manager]() -> Async<bool> {
        co_await manager->downloadModels();
        co_return manager->areModelsDownloaded();
    });
    ASSERT_TRUE(testing::drive(executor, task));
    EXPECT_TRUE(task.result());
    testing::shareSuccessorIndex(configuration);
    EXPECT_EQ(problems, (std::vector<std::string>{"The model tiny-chat could not be downloaded: The downloaded file model.gguf "
                                                  "has the wrong size. The embedded model serves meanwhile."}));
    auto [descriptor, failure] = load(InferenceEngine::make(model::backendFor(configuration)));
    ASSERT_TRUE(descriptor.has_value()) << failure.value_or("");
    EXPECT_EQ(descriptor->name, "english-trigram");
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline
