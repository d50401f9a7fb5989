#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/Internal/FallbackInferenceBackend.h"
#include "Platform/Model/Internal/HubModelInferenceBackend.h"
#include "Platform/Model/Internal/HubModelRelease.h"
#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/ModelDownloadManager.h"
#include "Platform/Model/ModelHubSource.h"
#include "Platform/Model/ModelReleaseStore.h"
#include "Platform/Model/ScriptedInferenceBackend.h"

#include "Tests/Platform/Model/HubLoopbackServer.h"
#include "Tests/Platform/Model/ModelTestSupport.h"
#include "Tests/Platform/Model/TinyGgufWriter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;
using testing::HubLoopbackServer;
using DownloadState = ModelDownloadManager::DownloadState;
using DownloadPhase = ModelDownloadManager::DownloadPhase;

constexpr const char* repository = "tiny-lab/TinyChat-1M";
constexpr const char* commit = "0123456789abcdef0123456789abcdef01234567";

struct Outcome {
    bool returned = false;
    std::optional<ModelDownloadError> error;
    std::string message() const {
        const auto* failed = error ? std::get_if<ModelDownloadError::Failed>(&error->value()) : nullptr;
        return failed ? failed->message : std::string();
    }
};

// HF_ENDPOINT points at a hub of the test's own, and no token is set unless a test sets one.
class HubModelDownloadTest : public ::testing::Test {
protected:
    HubModelDownloadTest() {
        for (const char* variable : {"HF_ENDPOINT", "HF_TOKEN", "HUGGING_FACE_HUB_TOKEN"}) {
            const char* value = std::getenv(variable);
            saved_.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(variable);
        }
        setenv("HF_ENDPOINT", (hub.endpoint() + "/").c_str(), 1);
        hub.publish(repository, commit, files);
        ModelCacheConfiguration::setModelProblemSinkForTesting([this](const std::string& message) { problems.push_back(message); });
        model::setHubModelPreparationStepsForTesting(
            {.convert =
                 [this](const std::string& source, const std::string& output) -> std::optional<std::string> {
                 convertedFrom.push_back(source);
                 for (const char* name : {"config.json", "tokenizer.json", "tokenizer_config.json", "model.safetensors"}) {
                     if (!fs::exists(fs::path(source) / name)) return std::string("no ") + name;
                 }
                 testing::writeTinyGguf(output, {.words = {"thanks", "for", "your", "help"}});
                 return std::nullopt;
             },
             .prove = [this](const std::string&, const std::string&) { return refusal; }});
    }
    ~HubModelDownloadTest() override {
        model::setHubModelPreparationStepsForTesting({});
        ModelCacheConfiguration::setModelProblemSinkForTesting(nullptr);
        for (const auto& [variable, value] : saved_) {
            if (value) {
                setenv(variable.c_str(), value->c_str(), 1);
            } else {
                unsetenv(variable.c_str());
            }
        }
    }

    std::string models() const { return (cache.path / "models").string(); }

    // A model of the hub; without the embedded fallback unless asked, so that failures throw.
    ModelCacheConfiguration configuration(ModelHubSource source, bool withFallback = false) const {
        ModelCacheConfiguration configuration = ModelCacheConfiguration::forHubModel(std::move(source), models());
        if (!withFallback) configuration.fallbackManifestJSON.clear();
        return configuration;
    }
    ModelCacheConfiguration unpinned(bool withFallback = false) const {
        return configuration(*ModelHubSource::make(repository, "main"), withFallback);
    }
    ModelCacheConfiguration pinned(uint64_t weightsSize, std::string weightsDigest) const {
        std::vector<ModelHubFilePin> pins;
        for (const auto& [name, file] : files) {
            pins.push_back({.name = name, .size = file.bytes.size(), .sha256 = testing::sha256Of(file.bytes)});
        }
        // The weights last, as the default's are.
        std::partition(pins.begin(), pins.end(), [](const auto& pin) { return pin.name != "model.safetensors"; });
        for (auto& pin : pins) {
            if (pin.name == "model.safetensors") pin = {.name = pin.name, .size = weightsSize, .sha256 = weightsDigest};
        }
        std::erase_if(pins, [](const auto& pin) { return pin.name == "README.md"; });
        return configuration(*ModelHubSource::make(repository, commit, pins));
    }

    Outcome download(const ModelCacheConfiguration& configuration, bool repair = false) {
        auto manager = std::make_shared<ModelDownloadManager>(configuration);
        manager->setStateChangeHandler([this](const DownloadState& state) { states.push_back(state); });
        auto task = Task<Outcome>::start([manager, repair]() -> Async<Outcome> {
            Outcome outcome;
            try {
                if (repair) {
                    co_await manager->repairModels();
                } else {
                    co_await manager->downloadModels();
                }
                outcome.returned = true;
            } catch (const ModelDownloadError& error) {
                outcome.error = error;
            }
            co_return outcome;
        });
        // The hub's answers arrive on the network's own threads; the retries wait on virtual time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!task.isFinished() && std::chrono::steady_clock::now() < deadline) {
            executor.runUntilIdle();
            if (!executor.hasReadyJobs() && executor.pendingTimerCount() > 0) executor.advanceToNextTimer();
            std::this_thread::yield();
        }
        EXPECT_TRUE(task.isFinished());
        return task.isFinished() ? task.result() : Outcome{};
    }

    fs::path releaseDirectory() const { return cache.path / "models" / "tiny-lab--TinyChat-1M" / commit; }

    std::vector<ModelDownloadManager::DownloadProgress> progressReports() const {
        std::vector<ModelDownloadManager::DownloadProgress> reports;
        for (const DownloadState& state : states) {
            if (const auto* progress = state.as<DownloadState::Progress>()) reports.push_back(progress->progress);
        }
        return reports;
    }

    TestExecutor executor;
    testing::TemporaryDirectory cache;
    HubLoopbackServer hub;
    const std::map<std::string, HubLoopbackServer::File> files = {
        {"README.md", {"# Tiny chat\n"}},
        {"config.json", {R"({"architectures": ["LlamaForCausalLM"], "hidden_size": 8})"}},
        {"tokenizer.json", {testing::patternedBody(20'000, 3)}},
        {"tokenizer_config.json", {R"({"bos_token": "<s>"})"}},
        {"model.safetensors", {testing::patternedBody(600'000, 7), true}},
    };
    std::vector<DownloadState> states;
    std::vector<std::string> problems;
    std::vector<std::string> convertedFrom;
    std::optional<std::string> refusal;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(HubModelDownloadTest, AModelNamedByRepositoryIsFoundFetchedVerifiedPreparedAndServes) {
    const ModelCacheConfiguration chosen = unpinned();
    EXPECT_TRUE(chosen.manifestJSON.empty());
    EXPECT_FALSE(ModelDownloadManager(chosen).areModelsDownloaded());

    Outcome outcome = download(chosen);
    ASSERT_TRUE(outcome.returned) << (outcome.error ? outcome.error->localizedDescription() : "");

    // The revision became its commit; each file was asked for at that commit: the small ones
    // fetched once (checked against their git blob id), the weights once, README.md never.
    EXPECT_EQ(hub.count("GET", "/api/models/tiny-lab/TinyChat-1M/revision/main"), 1u);
    for (const char* name : {"config.json", "tokenizer.json", "tokenizer_config.json", "model.safetensors"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(hub.count("HEAD", std::string("/resolve/") + commit + "/" + name), 1u);
        EXPECT_EQ(hub.count("GET", std::string("/resolve/") + commit + "/" + name), 1u);
        EXPECT_EQ(testing::readFile(releaseDirectory() / name), files.at(name).bytes);
    }
    EXPECT_EQ(hub.count("GET", "README.md") + hub.count("HEAD", "README.md"), 0u);
    EXPECT_EQ(convertedFrom, std::vector<std::string>{releaseDirectory().string()});

    // Progress: the hub is asked first, the preparation is shown as verifying, and the work
    // completes once, at its very end.
    const auto reports = progressReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().phase, DownloadPhase::resolvingManifest);
    EXPECT_EQ(reports.front().statusText, "Finding tiny-lab/TinyChat-1M");
    const auto preparing = std::find_if(reports.begin(), reports.end(),
                                        [](const auto& report) { return report.statusText == "Preparing tiny-lab/TinyChat-1M for use"; });
    ASSERT_NE(preparing, reports.end());
    EXPECT_EQ(preparing->phase, DownloadPhase::verifying);
    EXPECT_EQ(preparing->totalBytes, static_cast<int64_t>(20'000 + 600'000 + files.at("config.json").bytes.size() +
                                                          files.at("tokenizer_config.json").bytes.size()));
    EXPECT_EQ(std::count_if(states.begin(), states.end(), [](const auto& state) { return state.template is<DownloadState::Completed>(); }),
              1);
    EXPECT_TRUE(states.back().is<DownloadState::Completed>());

    // A later start knows the release without the network, and finds it installed.
    const size_t requests = hub.requests().size();
    const ModelCacheConfiguration later = unpinned();
    EXPECT_FALSE(later.manifestJSON.empty());
    EXPECT_TRUE(ModelDownloadManager(later).areModelsDownloaded());
    EXPECT_TRUE(download(later).returned);
    EXPECT_EQ(hub.requests().size(), requests);
    EXPECT_EQ(model::hubModelInfo(later).name, repository);

    // The runtime's model runs, named as the person named it.
    auto engine = InferenceEngine::make(model::backendFor(configuration(*ModelHubSource::make(repository, "main"), true)));
    auto load = Task<std::optional<ModelReleaseDescriptor>>::start([engine]() -> Async<std::optional<ModelReleaseDescriptor>> {
        co_await engine->load();
        co_return co_await engine->loadedModelReleaseDescriptor();
    });
    ASSERT_TRUE(testing::drive(executor, load));
    ASSERT_TRUE(load.result().has_value());
    EXPECT_EQ(load.result()->name, repository);
    EXPECT_EQ(load.result()->version, commit);
    EXPECT_TRUE(problems.empty());
}

TEST_F(HubModelDownloadTest, APinnedModelAsksTheHubOnceAndResumesACutTransfer) {
    hub.cutNextResponse("model.safetensors", 250'000);
    const auto& weights = files.at("model.safetensors").bytes;
    Outcome outcome = download(pinned(weights.size(), testing::sha256Of(weights)));
    ASSERT_TRUE(outcome.returned) << (outcome.error ? outcome.error->localizedDescription() : "");
    EXPECT_EQ(testing::readFile(releaseDirectory() / "model.safetensors"), weights);
    // Nothing about the files came from the hub's answers: no revision asked for, one look at
    // the weights before the download.
    EXPECT_EQ(hub.count("GET", "/revision/main") + hub.count("GET", std::string("/revision/") + commit), 0u);
    EXPECT_EQ(hub.count("HEAD", "/model.safetensors"), 1u);
    std::vector<std::string> ranges;
    for (const auto& seen : hub.requests()) {
        if (seen.method == "GET" && seen.path.ends_with("/model.safetensors")) ranges.push_back(seen.range);
    }
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "");
    EXPECT_EQ(ranges[1], "bytes=250000-");
}

TEST_F(HubModelDownloadTest, RefusalsAndDamageFailWithTheirReasonAndKeepNothing) {
    const auto& weights = files.at("model.safetensors").bytes;
    struct Case {
        std::string label;
        std::function<void()> arrange;
        std::function<ModelCacheConfiguration()> chosen;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"not there", [this] { hub.refuse(repository, {.status = 404, .errorCode = "RepositoryNotFound"}); },
         [this] { return unpinned(); }, "the hub has no model of that name (404)"},
        {"refused", [this] { hub.refuse(repository, {.status = 403, .body = "Container policy allows only some models"}); },
         [this] { return unpinned(); }, "the hub refused it (403: Container policy allows only some models)"},
        {"a pinned model refused", [this] { hub.refuse(repository, {.status = 403}); },
         [&] { return pinned(weights.size(), testing::sha256Of(weights)); }, "the hub refused it (403)"},
        {"private, without a token", [this] { hub.refuse(repository, {.status = 401}); }, [this] { return unpinned(); },
         "the hub refused it without a token in HF_TOKEN (401)"},
        {"gated", [this] { hub.refuse(repository, {.status = 403, .errorCode = "GatedRepo"}); }, [this] { return unpinned(); },
         "the model is gated: accept its conditions on the hub and put a token in HF_TOKEN (403)"},
        {"a small file that is not what its id says",
         [this] { hub.advertiseDigest(repository, "tokenizer.json", std::string(40, 'a')); }, [this] { return unpinned(); },
         "the hub's tokenizer.json does not match its digest"},
        {"weights that are not what their digest says",
         [this] { hub.advertiseDigest(repository, "model.safetensors", std::string(64, 'b')); }, [this] { return unpinned(); },
         "The downloaded file model.safetensors failed verification"},
        {"weights of another size than pinned", [] {}, [&] { return pinned(weights.size() - 1, testing::sha256Of(weights)); },
         "The server sent more data than expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(cache.path / "models");
        hub.refuse(repository, {.status = 0});
        hub.publish(repository, commit, files);
        c.arrange();
        const size_t before = hub.requests().size();
        const ModelCacheConfiguration chosen = c.chosen();
        Outcome outcome = download(chosen);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_FALSE(outcome.error->isCancelled());
        EXPECT_EQ(outcome.message(), c.message);
        EXPECT_EQ(outcome.error->localizedDescription(), "The model tiny-lab/TinyChat-1M could not be downloaded: " + c.message);
        EXPECT_FALSE(ModelDownloadManager(chosen).areModelsDownloaded());
        EXPECT_FALSE(fs::exists(releaseDirectory() / "model.safetensors"));
        // A refusal is no reason to keep asking: it fails on the hub's first answer.
        if (c.message.starts_with("the hub refused") || c.message.starts_with("the hub has no")) {
            EXPECT_EQ(hub.requests().size() - before, 1u) << "asked again after a refusal";
        }
    }
    EXPECT_TRUE(convertedFrom.empty());
}

TEST_F(HubModelDownloadTest, TheTokenGoesToTheHubAsABearerAndIsNeverRepeated) {
    setenv("HUGGING_FACE_HUB_TOKEN", "hf_older", 1);
    ASSERT_TRUE(download(unpinned()).returned);
    for (const auto& seen : hub.requests()) EXPECT_EQ(seen.authorization, "Bearer hf_older") << seen.method << " " << seen.path;

    // The newer name wins; a token the hub does not accept is named, never quoted.
    setenv("HF_TOKEN", "hf_secret_value", 1);
    hub.refuse(repository, {.status = 401, .body = "Invalid credentials"});
    fs::remove_all(cache.path / "models");
    Outcome outcome = download(unpinned());
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.message(), "the hub did not accept the token in HF_TOKEN (401: Invalid credentials)");
    EXPECT_EQ(hub.requests().back().authorization, "Bearer hf_secret_value");
    for (const DownloadState& state : states) {
        if (const auto* progress = state.as<DownloadState::Progress>()) {
            EXPECT_EQ(progress->progress.statusText.find("hf_secret"), std::string::npos);
            EXPECT_EQ(progress->progress.lastErrorDescription.value_or("").find("hf_secret"), std::string::npos);
        }
    }
    // Headers for any other address carry nothing.
    EXPECT_TRUE(model::hubRequestHeaders("https://elsewhere.example/" + std::string(repository)).fields().empty());
    EXPECT_EQ(model::hubRequestHeaders(hub.endpoint() + "/api/models/x/y").value("Authorization"), "Bearer hf_secret_value");
}

TEST_F(HubModelDownloadTest, WhenTheModelCannotBeHadTheEmbeddedModelServesAndSaysWhy) {
    // The hub refuses the model; then it is there but the runtime's check refuses what it became.
    hub.refuse(repository, {.status = 403, .body = "Not for you"});
    const ModelCacheConfiguration chosen = unpinned(true);
    Outcome outcome = download(chosen);
    ASSERT_TRUE(outcome.returned);
    EXPECT_TRUE(ModelDownloadManager(chosen).areModelsDownloaded());
    EXPECT_EQ(ModelDownloadManager(chosen).chosenModelProblem(), "the hub refused it (403: Not for you)");
    EXPECT_TRUE(states.back().is<DownloadState::Completed>());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0],
              "The model tiny-lab/TinyChat-1M could not be downloaded: the hub refused it (403: Not for you). "
              "The embedded model serves meanwhile.");

    auto engine = InferenceEngine::make(model::backendFor(chosen));
    auto load = Task<std::optional<ModelReleaseDescriptor>>::start([engine]() -> Async<std::optional<ModelReleaseDescriptor>> {
        co_await engine->load();
        co_return co_await engine->loadedModelReleaseDescriptor();
    });
    ASSERT_TRUE(testing::drive(executor, load));
    ASSERT_TRUE(load.result().has_value());
    EXPECT_EQ(load.result()->name, "english-trigram");
    // The load says why with the hub's own reason.
    EXPECT_EQ(ModelCacheConfiguration::lastModelProblem(),
              "The chosen model tiny-lab/TinyChat-1M cannot be used: the hub refused it (403: Not for you). "
              "The embedded model serves meanwhile.");

    hub.refuse(repository, {.status = 0});
    hub.publish(repository, commit, files);
    refusal = "it stopped the prover";
    problems.clear();
    Outcome refused = download(unpinned());
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_EQ(refused.message(), "the runtime refused the converted model: it stopped the prover");
    EXPECT_FALSE(fs::exists(releaseDirectory() / "gguf" / "q8_0" / "model.gguf"));
    // The files stay verified: once the check passes, only the preparation runs again.
    refusal.reset();
    const size_t weightsFetched = hub.count("GET", "/model.safetensors");
    ASSERT_TRUE(download(unpinned()).returned);
    EXPECT_EQ(hub.count("GET", "/model.safetensors"), weightsFetched);
    EXPECT_TRUE(ModelDownloadManager(unpinned()).areModelsDownloaded());
    EXPECT_EQ(ModelDownloadManager(unpinned()).chosenModelProblem(), std::nullopt);
}

TEST_F(HubModelDownloadTest, ManagersMadeBeforeAndAfterTheHubWasAskedAgreeThatTheEmbeddedModelServes) {
    // The hub answers, but what its files become is refused: the embedded model serves.
    refusal = "it stopped the prover";
    const ModelCacheConfiguration before = unpinned(true);
    ASSERT_TRUE(download(before).returned);
    // Made now, it knows the release the hub named; the one made before learnt it on the way.
    const ModelCacheConfiguration after = unpinned(true);
    ASSERT_NE(after.manifestJSON, before.manifestJSON);
    for (const ModelCacheConfiguration* configuration : {&before, &after}) {
        const ModelDownloadManager manager(*configuration);
        EXPECT_TRUE(manager.areModelsDownloaded());
        EXPECT_FALSE(manager.isChosenModelInstalled());
        EXPECT_EQ(manager.chosenModelProblem(), "the runtime refused the converted model: it stopped the prover");
    }
}

TEST_F(HubModelDownloadTest, TheEmbeddedModelServesWhileTheChosenOneInstallsAndThenHandsOver) {
    // The embedded release stands for the one the package installs: a small local file.
    const fs::path embeddedFile = cache.path / "embedded.bin";
    const std::string embeddedBytes = testing::patternedBody(4096, 5);
    testing::writeFile(embeddedFile, embeddedBytes);
    const std::string embeddedManifest = testing::manifestJSON(
        "english-trigram", "en-us",
        {{"en-us.lm.bin", "file://" + embeddedFile.string(), embeddedBytes.size(), testing::sha256Of(embeddedBytes)}});
    ModelCacheConfiguration chosen = unpinned();
    chosen.fallbackManifestJSON = embeddedManifest;
    // A first start installed only the embedded release (the hub was out of reach).
    ASSERT_TRUE(download(ModelCacheConfiguration{.modelsDirectory = models(), .manifestJSON = embeddedManifest}).returned);
    const ModelDownloadManager first(chosen);
    EXPECT_FALSE(first.areModelsDownloaded());
    EXPECT_FALSE(first.isChosenModelInstalled());
    EXPECT_TRUE(first.canServeWhileChosenModelInstalls());

    // The next start serves at once from the embedded model.
    auto embedded = ScriptedInferenceBackend::make();
    embedded->setDescriptor(
        ModelReleaseDescriptor{.name = "english-trigram", .version = "en-us", .cacheNamespace = "e/en-us", .identity = "e"});
    auto engine = InferenceEngine::make(std::make_shared<model::FallbackInferenceBackend>(
        std::make_shared<model::HubModelInferenceBackend>(chosen), repository, embedded));
    auto serving = [&] {
        auto read = Task<std::optional<ModelReleaseDescriptor>>::start([engine]() -> Async<std::optional<ModelReleaseDescriptor>> {
            co_return co_await engine->loadedModelReleaseDescriptor();
        });
        EXPECT_TRUE(testing::drive(executor, read));
        return read.result();
    };
    auto load = Task<void>::start([engine]() -> Async<void> { co_await engine->load(); });
    ASSERT_TRUE(testing::drive(executor, load));
    ASSERT_TRUE(serving().has_value());
    EXPECT_EQ(serving()->name, "english-trigram");

    // Meanwhile the chosen model installs, its progress told as for any download.
    states.clear();
    const Outcome installed = download(chosen);
    ASSERT_TRUE(installed.returned) << (installed.error ? installed.error->localizedDescription() : "");
    const auto reports = progressReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().statusText, "Finding tiny-lab/TinyChat-1M");
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](const auto& report) {
        return report.phase == DownloadPhase::downloading && report.currentFileName == "model.safetensors";
    }));
    EXPECT_TRUE(states.back().is<DownloadState::Completed>());
    // The manager made before the hub was asked sees it installed, as a new one does.
    for (const ModelDownloadManager& manager : {ModelDownloadManager(chosen), ModelDownloadManager(unpinned())}) {
        EXPECT_TRUE(manager.isChosenModelInstalled());
        EXPECT_FALSE(manager.canServeWhileChosenModelInstalls());
    }
    EXPECT_TRUE(first.isChosenModelInstalled());
    EXPECT_EQ(first.chosenModelProblem(), std::nullopt);

    // Then the engine hands over to it (ChosenModelSwitchTests follow the runs across it).
    auto switched = Task<void>::start([engine]() -> Async<void> { co_await engine->switchToChosenModel(); });
    ASSERT_TRUE(testing::drive(executor, switched));
    ASSERT_TRUE(serving().has_value());
    EXPECT_EQ(serving()->name, repository);
    EXPECT_EQ(serving()->version, commit);
    EXPECT_EQ(embedded->unloadCount(), 1);
}

TEST_F(HubModelDownloadTest, TheDefaultIsAHubModelPinnedToACommitAndEveryFile) {
    const ModelHubSource& standard = ModelHubSource::standard();
    EXPECT_TRUE(ModelHubSource::isCommit(standard.revision()));
    ASSERT_EQ(standard.pins().size(), 4u);
    EXPECT_EQ(standard.pins().back().name, "model.safetensors");
    auto manifest = ModelReleaseManifest::decode(*standard.pinnedManifestJSON("https://huggingface.co"));
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(manifest->files().back().url, "https://huggingface.co/" + standard.repository() + "/resolve/" +
                                                standard.revision() + "/model.safetensors");
    // The endpoint's trailing slash goes; names that could leave the cache or the address are refused.
    EXPECT_EQ(ModelHubSource::endpoint(), hub.endpoint());
    for (const char* bad : {"", "no-slash", "a/b/c", "../x", "a/..", "a/-b", "a/b c", "a--b/c", "a/.b"}) {
        EXPECT_FALSE(ModelHubSource::make(bad).has_value()) << bad;
    }
    for (const char* revision : {"", "../main", "a//b", "/main", "main/", "a b", "v1?x"}) {
        EXPECT_FALSE(ModelHubSource::make(repository, revision).has_value()) << revision;
    }
    EXPECT_FALSE(ModelHubSource::make(repository, "main", standard.pins()).has_value()) << "pins need a commit";
    EXPECT_EQ(ModelHubSource::make(repository, "refs/pr/1")->fileURL("https://hub", "refs/pr/1", "config.json"),
              "https://hub/tiny-lab/TinyChat-1M/resolve/refs%2Fpr%2F1/config.json");
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// The default model from the real hub, as a new user gets it: fetched, converted, proven and
// run. It needs the network, so it runs only where CORVALINE_HUB_ONLINE=1 asks for it (the
// endpoint and token variables apply as they do for the application).
TEST(HubModelOnline, TheDefaultModelInstallsFromTheHubAndCompletesAText) {
    const char* online = std::getenv("CORVALINE_HUB_ONLINE");
    if (online == nullptr || std::string(online) != "1") GTEST_SKIP() << "set CORVALINE_HUB_ONLINE=1 to reach the hub";
    testing::TemporaryDirectory cache;
    const ModelCacheConfiguration configuration =
        ModelCacheConfiguration::forHubModel(ModelHubSource::standard(), (cache.path / "models").string());
    {
        TestExecutor executor;
        auto manager = std::make_shared<ModelDownloadManager>(configuration);
        std::optional<ModelDownloadManager::DownloadProgress> lastProgress;
        manager->setStateChangeHandler([&](const DownloadState& state) {
            if (const auto* progress = state.as<DownloadState::Progress>()) lastProgress = progress->progress;
        });
        std::vector<std::string> problems;
        ModelCacheConfiguration::setModelProblemSinkForTesting([&](const std::string& message) { problems.push_back(message); });
        auto install = Task<bool>::start([manager]() -> Async<bool> {
            co_await manager->downloadModels();
            co_return manager->areModelsDownloaded();
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(20);
        while (!install.isFinished() && std::chrono::steady_clock::now() < deadline) {
            executor.runUntilIdle();
            if (!executor.hasReadyJobs() && executor.pendingTimerCount() > 0) executor.advanceToNextTimer();
            std::this_thread::yield();
        }
        ModelCacheConfiguration::setModelProblemSinkForTesting(nullptr);
        ASSERT_TRUE(install.isFinished());
        ASSERT_TRUE(install.result());
        EXPECT_TRUE(problems.empty()) << problems.front();
        ASSERT_TRUE(lastProgress.has_value());
        EXPECT_EQ(lastProgress->totalBytes, static_cast<int64_t>(ModelReleaseManifest::decode(configuration.manifestJSON)->totalSize()));
    }

    {
        model::HubModelInferenceBackend backend(configuration);
        const InferenceBackendLoadResult loaded = backend.load();
        ASSERT_TRUE(loaded.descriptor.has_value()) << loaded.failureDescription.value_or("");
        EXPECT_EQ(loaded.descriptor->name, ModelHubSource::standard().repository());
    }
    // Whatever the default's confidence stop, the model writes when it may.
    ModelCacheConfiguration eager = configuration;
    eager.generationStop = ModelGenerationStop{.minimumTokenProbability = 0};
    const auto run = testing::runOnWorkerThread(model::backendFor(eager),
                                                InferenceExecutionRequest{.prompt = "Thank you very much for your",
                                                                          .maximumTokenCount = 4,
                                                                          .cacheScope = InferenceCacheScope("online"),
                                                                          .cancellationID = {"online"}},
                                                std::chrono::seconds(120));
    ASSERT_TRUE(run.finished);
    std::printf("the default model continues \"Thank you very much for your\" with \"%s\" (%s)\n",
                run.result.text.value_or("").c_str(), run.result.reason.value_or("").c_str());
    EXPECT_FALSE(run.result.text.value_or("").empty());
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline
