#include "Platform/Model/ModelDownloadManager.h"
#include "Platform/Model/ModelReleaseManifest.h"
#include "Platform/Model/ModelReleaseStore.h"

#include "Tests/Platform/Network/LoopbackServer.h"
#include "Tests/Platform/Model/ModelTestSupport.h"
#include "Tests/Main/DiskFullInjection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <set>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

namespace fs = std::filesystem;
using testing::LoopbackServer;
using testing::ManifestFile;
using DownloadState = ModelDownloadManager::DownloadState;
using DownloadPhase = ModelDownloadManager::DownloadPhase;

struct Outcome {
    bool returned = false;
    std::optional<ModelDownloadError> error;
};

class ModelDownloadTest : public ::testing::Test {
protected:
    ModelDownloadTest() {
        server.serve("/model.db", body);
        server.serve("/vocabulary.txt", vocabulary);
    }

    std::string manifest(std::string bodySha = "", std::string version = "1") const {
        return testing::manifestJSON(
            "english-test", version,
            {ManifestFile{"model.db", server.url("/model.db"), body.size(), bodySha.empty() ? testing::sha256Of(body) : bodySha},
             ManifestFile{"vocabulary.txt", server.url("/vocabulary.txt"), vocabulary.size(), testing::sha256Of(vocabulary)}});
    }

    std::shared_ptr<ModelDownloadManager> makeManager(std::string manifestText) {
        auto manager = std::make_shared<ModelDownloadManager>(
            ModelCacheConfiguration{.modelsDirectory = (cache.path / "models").string(), .manifestJSON = std::move(manifestText)});
        std::weak_ptr<ModelDownloadManager> weak = manager;
        manager->setStateChangeHandler([this](const DownloadState& state) { states.push_back(state); });
        return manager;
    }

    Outcome run(const std::shared_ptr<ModelDownloadManager>& manager, bool repair = false) {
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
        EXPECT_TRUE(testing::drive(executor, task));
        return task.result();
    }

    std::vector<ModelDownloadManager::DownloadProgress> progressReports() const {
        std::vector<ModelDownloadManager::DownloadProgress> reports;
        for (const DownloadState& state : states) {
            if (const auto* progress = state.as<DownloadState::Progress>()) reports.push_back(progress->progress);
        }
        return reports;
    }

    fs::path releaseDirectory(const std::string& version = "1") const {
        return cache.path / "models" / "english-test" / version;
    }

    TestExecutor executor;
    testing::TemporaryDirectory cache;
    LoopbackServer server;
    const std::string body = testing::patternedBody(400'000);
    const std::string vocabulary = testing::patternedBody(3'000, 5);
    std::vector<DownloadState> states;
};

TEST_F(ModelDownloadTest, DownloadsVerifiesAndStampsInOrder) {
    auto manager = makeManager(manifest());
    EXPECT_FALSE(manager->areModelsDownloaded());
    EXPECT_TRUE(manager->downloadState().is<DownloadState::Idle>());

    Outcome outcome = run(manager);
    ASSERT_TRUE(outcome.returned) << (outcome.error ? outcome.error->localizedDescription() : "");
    EXPECT_TRUE(manager->areModelsDownloaded());
    EXPECT_TRUE(manager->downloadState().is<DownloadState::Completed>());
    ASSERT_FALSE(states.empty());
    EXPECT_TRUE(states.back().is<DownloadState::Completed>());

    // Phases only move forward within one file; bytes and files never go back.
    auto reports = progressReports();
    ASSERT_GE(reports.size(), 4u);
    EXPECT_EQ(reports[0].phase, DownloadPhase::preparing);
    EXPECT_EQ(reports[0].statusText, "Preparing download");
    EXPECT_FALSE(reports[0].isFractionDeterminate);
    EXPECT_EQ(reports[1].phase, DownloadPhase::resolvingManifest);
    std::vector<DownloadPhase> phases;
    for (size_t i = 0; i < reports.size(); ++i) {
        if (phases.empty() || phases.back() != reports[i].phase) phases.push_back(reports[i].phase);
        if (i > 0) {
            EXPECT_GE(reports[i].completedBytes, reports[i - 1].completedBytes);
            EXPECT_GE(reports[i].completedFileCount, reports[i - 1].completedFileCount);
        }
        EXPECT_EQ(reports[i].attempt, 1);
        EXPECT_EQ(reports[i].maxAttempts, 3);
    }
    const std::vector<DownloadPhase> expected = {DownloadPhase::preparing, DownloadPhase::resolvingManifest,
                                                 DownloadPhase::downloading, DownloadPhase::verifying,
                                                 DownloadPhase::downloading, DownloadPhase::verifying};
    EXPECT_EQ(phases, expected);
    // Virtual time stands still during the transfers: within a phase nothing more is reported
    // than its first report (the last one is the final "Verified").
    EXPECT_EQ(reports.size(), expected.size() + 1);
    const auto& last = reports.back();
    EXPECT_EQ(last.statusText, "Verified");
    EXPECT_EQ(last.fraction, 1.0);
    EXPECT_EQ(last.completedBytes, static_cast<int64_t>(body.size() + vocabulary.size()));
    EXPECT_EQ(last.totalBytes, static_cast<int64_t>(body.size() + vocabulary.size()));
    EXPECT_EQ(last.completedFileCount, 2);
    EXPECT_EQ(last.totalFileCount, 2);

    EXPECT_TRUE(testing::readFile(releaseDirectory() / "model.db") == body);
    EXPECT_FALSE(fs::exists(releaseDirectory() / "model.db.partial"));
    struct stat info {};
    ASSERT_EQ(::stat((releaseDirectory() / "model.db").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);

    // A verified release answers at once and fetches nothing again.
    const size_t requests = server.requests().size();
    Outcome again = run(makeManager(manifest()));
    EXPECT_TRUE(again.returned);
    EXPECT_EQ(server.requests().size(), requests);
}

TEST_F(ModelDownloadTest, ResumesAfterACutTransfer) {
    server.cutNextResponse("/model.db", 150'000);
    auto manager = makeManager(manifest());
    Outcome outcome = run(manager);
    ASSERT_TRUE(outcome.returned) << (outcome.error ? outcome.error->localizedDescription() : "");
    EXPECT_TRUE(manager->areModelsDownloaded());
    EXPECT_TRUE(testing::readFile(releaseDirectory() / "model.db") == body);

    std::vector<std::string> ranges;
    for (const auto& seen : server.requests()) {
        if (seen.path == "/model.db") ranges.push_back(seen.range);
    }
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "");
    EXPECT_EQ(ranges[1].rfind("bytes=", 0), 0u);
    EXPECT_NE(ranges[1], "bytes=0-");

    auto reports = progressReports();
    auto retry = std::find_if(reports.begin(), reports.end(), [](const auto& r) { return r.phase == DownloadPhase::retrying; });
    ASSERT_NE(retry, reports.end());
    EXPECT_EQ(retry->attempt, 2);
    EXPECT_TRUE(retry->lastErrorDescription.has_value());
}

TEST_F(ModelDownloadTest, AWrongDigestIsNeverKeptAndFailsAfterThreeAttempts) {
    auto manager = makeManager(manifest(std::string(64, '0')));
    Outcome outcome = run(manager);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_FALSE(outcome.error->isCancelled());
    const auto* failed = std::get_if<ModelDownloadError::Failed>(&outcome.error->value());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->modelName, "english-test");
    EXPECT_EQ(failed->message, "The downloaded file model.db failed verification");
    EXPECT_EQ(server.requestCount("/model.db"), 3u);
    EXPECT_TRUE(manager->downloadState().is<DownloadState::Failed>());
    EXPECT_FALSE(manager->areModelsDownloaded());
    EXPECT_FALSE(fs::exists(releaseDirectory() / "model.db"));
    EXPECT_FALSE(fs::exists(releaseDirectory() / "model.db.partial"));
}

TEST_F(ModelDownloadTest, RepairRefetchesADamagedFileAndKeepsTheSoundOnes) {
    auto manager = makeManager(manifest());
    ASSERT_TRUE(run(manager).returned);
    const fs::path file = releaseDirectory() / "model.db";
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    std::string damaged = body;
    damaged[1234] ^= 0x20;
    testing::writeFile(file, damaged);
    EXPECT_FALSE(manager->areModelsDownloaded());

    const size_t vocabularyRequests = server.requestCount("/vocabulary.txt");
    Outcome outcome = run(manager, true);
    ASSERT_TRUE(outcome.returned) << (outcome.error ? outcome.error->localizedDescription() : "");
    EXPECT_TRUE(manager->areModelsDownloaded());
    EXPECT_TRUE(testing::readFile(file) == body);
    EXPECT_EQ(server.requestCount("/model.db"), 2u);
    EXPECT_EQ(server.requestCount("/vocabulary.txt"), vocabularyRequests);
}

std::set<std::string> entriesOf(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
    return names;
}

TEST_F(ModelDownloadTest, AFullDiskFailsTheDownloadClearlyAndKeepsTheInstalledRelease) {
    auto installed = makeManager(manifest());
    ASSERT_TRUE(run(installed).returned);
    const std::string next = manifest("", "2");
    {
        testing::DiskFullInjection full(100'000);
        Outcome outcome = run(makeManager(next));
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->localizedDescription(),
                  "The model english-test could not be downloaded: The download file could not be written: File too large");
        // Only the transfer's own file, which nothing loads.
        EXPECT_EQ(entriesOf(releaseDirectory("2")), (std::set<std::string>{"model.db.partial"}));
        EXPECT_LE(fs::file_size(releaseDirectory("2") / "model.db.partial"), 100'000u);
        EXPECT_TRUE(installed->areModelsDownloaded());
    }
    const ModelReleaseStore before((cache.path / "models").string(), *ModelReleaseManifest::decode(manifest()));
    EXPECT_EQ(before.failureForLoading(), std::nullopt);

    // With room again the download goes on from the bytes it kept.
    const size_t requests = server.requests().size();
    ASSERT_TRUE(run(makeManager(next)).returned);
    EXPECT_TRUE(testing::readFile(releaseDirectory("2") / "model.db") == body);
    const auto resumed = server.requests()[requests];
    EXPECT_EQ(resumed.path, "/model.db");
    EXPECT_NE(resumed.range, "");
}

TEST_F(ModelDownloadTest, AStampThatCannotBeWrittenLeavesNoTemporaryAndASoundReleaseUsable) {
    auto manager = makeManager(manifest());
    ASSERT_TRUE(run(manager).returned);
    const auto entries = entriesOf(releaseDirectory());
    ModelReleaseStore store((cache.path / "models").string(), *ModelReleaseManifest::decode(manifest()));
    testing::DiskFullInjection full(16);
    EXPECT_FALSE(store.writeStamp());
    EXPECT_EQ(entriesOf(releaseDirectory()), entries);

    // A repair on the full disk finds every file sound; the stamp it cannot replace still holds.
    Outcome repaired = run(manager, true);
    EXPECT_TRUE(repaired.returned) << (repaired.error ? repaired.error->localizedDescription() : "");
    EXPECT_TRUE(manager->areModelsDownloaded());
    EXPECT_EQ(entriesOf(releaseDirectory()), entries);
}

TEST_F(ModelDownloadTest, AStampThatIsNoFileReadsUnstampedAndLeftoverStampsGoWhenTheStoreOpens) {
    ASSERT_TRUE(run(makeManager(manifest())).returned);
    const auto entries = entriesOf(releaseDirectory());
    testing::writeFile(releaseDirectory() / "..verified.json.Ab12Cd", "{}");
    ModelReleaseStore store((cache.path / "models").string(), *ModelReleaseManifest::decode(manifest()));
    EXPECT_EQ(entriesOf(releaseDirectory()), entries);
    EXPECT_TRUE(store.hasVerifiedStamp());

    // A FIFO without a writer in the stamp's place: reading it as a file would wait for ever.
    fs::remove(store.stampPath());
    ASSERT_EQ(::mkfifo(store.stampPath().c_str(), 0600), 0);
    EXPECT_FALSE(store.hasVerifiedStamp());
    EXPECT_EQ(store.failureForLoading(), "The model files are not downloaded");
    ASSERT_TRUE(store.writeStamp());
    EXPECT_TRUE(store.hasVerifiedStamp());
}

// Where the release cannot be written (a file where the cache would be, as on a disk that
// cannot be written; a directory where a model file or its transfer goes), the download fails
// with what failed and the system's reason, and a file in the way is not fetched again and again.
TEST_F(ModelDownloadTest, AReleaseThatCannotBeWrittenFailsTheDownloadWithWhereAndWhy) {
    const fs::path models = cache.path / "models";
    struct Case {
        std::string label;
        // Made a directory below the release directory; empty: the cache itself is a file.
        std::string inTheWay;
        std::string failure;
        size_t modelRequests;
    };
    const std::vector<Case> cases = {
        {"the cache cannot be made", "",
         "The model directory " + releaseDirectory().string() + " could not be created: Not a directory", 0},
        {"model file", "model.db",
         "The file model.db could not be put in place: " + (releaseDirectory() / "model.db").string() + " is a directory", 0},
        {"transfer", "model.db.partial",
         "The download file " + (releaseDirectory() / "model.db.partial").string() + " could not be opened: Is a directory", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(models);
        if (c.inTheWay.empty()) {
            testing::writeFile(models, "not a directory");
        } else {
            fs::create_directories(releaseDirectory() / c.inTheWay / "kept");
        }
        const size_t before = server.requestCount("/model.db");
        auto manager = makeManager(manifest());
        Outcome outcome = run(manager);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->localizedDescription(), "The model english-test could not be downloaded: " + c.failure);
        EXPECT_EQ(server.requestCount("/model.db") - before, c.modelRequests);
        EXPECT_FALSE(manager->areModelsDownloaded());
        EXPECT_TRUE(c.inTheWay.empty() || fs::exists(releaseDirectory() / c.inTheWay / "kept"));
    }
}

// A release whose files are whole serves where its stamp cannot be written: restored under new
// inodes on a full disk it is verified in place, fetched anew under a directory in the stamp's
// place it is used as fetched. Why is said once; the next start verifies it again and stamps it
// once the disk allows.
TEST_F(ModelDownloadTest, AWholeReleaseServesWhereItsStampCannotBeWrittenAndIsStampedOnceItCan) {
    std::vector<std::string> problems;
    ModelCacheConfiguration::setModelProblemSinkForTesting([&](const std::string& message) { problems.push_back(message); });
    const fs::path stamp = releaseDirectory() / ".verified.json";
    struct Case {
        std::string label;
        bool restoredOnAFullDisk;
        std::string reason;
        size_t modelRequests;
    };
    const std::vector<Case> cases = {
        {"restored on a full disk", true, "File too large", 0},
        {"a directory in the stamp's place", false, "Is a directory", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(cache.path / "models");
        ModelReleaseStore::forgetUnwrittenStampsForTesting();
        problems.clear();
        if (c.restoredOnAFullDisk) {
            ASSERT_TRUE(run(makeManager(manifest())).returned);
            for (const char* name : {"model.db", "vocabulary.txt"}) {
                const fs::path file = releaseDirectory() / name;
                fs::copy_file(file, file.string() + ".restored");
                fs::rename(file.string() + ".restored", file);
            }
        } else {
            fs::create_directories(stamp / "kept");
        }
        EXPECT_FALSE(makeManager(manifest())->areModelsDownloaded());

        const size_t before = server.requestCount("/model.db");
        auto manager = makeManager(manifest());
        {
            std::optional<testing::DiskFullInjection> full;
            if (c.restoredOnAFullDisk) full.emplace(16);
            Outcome outcome = run(manager);
            EXPECT_TRUE(outcome.returned) << (outcome.error ? outcome.error->localizedDescription() : "");
        }
        EXPECT_TRUE(manager->areModelsDownloaded());
        const ModelReleaseStore store((cache.path / "models").string(), *ModelReleaseManifest::decode(manifest()));
        EXPECT_EQ(store.failureForLoading(), std::nullopt);
        EXPECT_EQ(problems, (std::vector<std::string>{"The model english-test serves, but its verified files could not be recorded in " +
                                                      stamp.string() + ": " + c.reason}));
        EXPECT_EQ(server.requestCount("/model.db") - before, c.modelRequests);

        // The disk allows again; the next start (a new process) verifies the files and stamps them.
        if (!c.restoredOnAFullDisk) fs::remove_all(stamp);
        ModelReleaseStore::forgetUnwrittenStampsForTesting();
        EXPECT_FALSE(manager->areModelsDownloaded());
        ASSERT_TRUE(run(makeManager(manifest())).returned);
        ModelReleaseStore::forgetUnwrittenStampsForTesting();
        EXPECT_TRUE(fs::is_regular_file(stamp));
        EXPECT_TRUE(manager->areModelsDownloaded());
        EXPECT_EQ(server.requestCount("/model.db") - before, c.modelRequests);
    }
    ModelCacheConfiguration::setModelProblemSinkForTesting(nullptr);
}

TEST_F(ModelDownloadTest, TwoManagersShareOneDownloadInFlight) {
    auto onboarding = makeManager(manifest());
    std::vector<DownloadState> recoveryStates;
    auto recovery = std::make_shared<ModelDownloadManager>(onboarding->configuration());
    recovery->setStateChangeHandler([&](const DownloadState& state) { recoveryStates.push_back(state); });

    auto first = Task<bool>::start([onboarding]() -> Async<bool> {
        co_await onboarding->downloadModels();
        co_return true;
    });
    auto second = Task<bool>::start([recovery]() -> Async<bool> {
        co_await recovery->downloadModels();
        co_return true;
    });
    ASSERT_TRUE(testing::drive(executor, first));
    ASSERT_TRUE(testing::drive(executor, second));
    EXPECT_TRUE(first.result());
    EXPECT_TRUE(second.result());
    EXPECT_EQ(server.requestCount("/model.db"), 1u);
    EXPECT_EQ(server.requestCount("/vocabulary.txt"), 1u);
    ASSERT_FALSE(recoveryStates.empty());
    EXPECT_TRUE(recoveryStates.back().is<DownloadState::Completed>());
    EXPECT_TRUE(recovery->areModelsDownloaded());
}

TEST_F(ModelDownloadTest, CancellingTheOnlyWaiterStopsTheDownload) {
    auto manager = makeManager(manifest());
    auto task = Task<Outcome>::start([manager]() -> Async<Outcome> {
        Outcome outcome;
        try {
            co_await manager->downloadModels();
            outcome.returned = true;
        } catch (const ModelDownloadError& error) {
            outcome.error = error;
        }
        co_return outcome;
    });
    task.cancel();
    ASSERT_TRUE(testing::drive(executor, task));
    ASSERT_TRUE(task.result().error.has_value());
    EXPECT_TRUE(task.result().error->isCancelled());
    EXPECT_EQ(task.result().error->localizedDescription(), "The model download was cancelled.");
    EXPECT_TRUE(manager->downloadState().is<DownloadState::Cancelled>());
    EXPECT_FALSE(manager->areModelsDownloaded());
}

TEST_F(ModelDownloadTest, UnsafeManifestsAreRefusedBeforeAnythingIsFetched) {
    struct Case {
        const char* what;
        std::string fileName;
        std::string url;
    };
    const Case cases[] = {
        {"a name that climbs out", "../x", server.url("/model.db")},
        {"a nested name", "sub/model.db", server.url("/model.db")},
        {"a hidden name", ".verified.json", server.url("/model.db")},
        {"plain http elsewhere", "model.db", "http://192.0.2.7/model.db"},
        {"another scheme", "model.db", "ftp://127.0.0.1/model.db"},
    };
    for (const Case& c : cases) {
        states.clear();
        auto manager = makeManager(testing::manifestJSON(
            "english-test", "1", {ManifestFile{c.fileName, c.url, body.size(), testing::sha256Of(body)}}));
        Outcome outcome = run(manager);
        ASSERT_TRUE(outcome.error.has_value()) << c.what;
        EXPECT_NE(outcome.error->localizedDescription().find("The model manifest is invalid"), std::string::npos) << c.what;
        EXPECT_TRUE(manager->downloadState().is<DownloadState::Failed>()) << c.what;
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(cache.path / "x"));
    EXPECT_FALSE(fs::exists(cache.path / "models" / "english-test" / "x"));
}

TEST(ModelReleaseManifestTest, DecodesAndChecksEveryField) {
    const std::string digest(64, 'a');
    auto valid = ModelReleaseManifest::decode(testing::manifestJSON(
        "m", "2", {ManifestFile{"a.db", "https://models.example.com/a.db", 10, digest}, ManifestFile{"b.txt", "file:///tmp/b.txt", 0, digest}}));
    ASSERT_TRUE(valid.has_value());
    EXPECT_EQ(valid->name(), "m");
    EXPECT_EQ(valid->files().size(), 2u);
    EXPECT_EQ(valid->totalSize(), 10u);
    EXPECT_EQ(valid->kind(), ModelReleaseKind::trigram);
    const std::string oneFile = R"(, "files": [{"name": "m.gguf", "url": "https://h/m.gguf", "size": 1, "sha256": ")" + digest + R"("}]})";
    EXPECT_EQ(ModelReleaseManifest::decode(R"({"name": "m", "version": "1", "kind": "gguf")" + oneFile)->kind(), ModelReleaseKind::gguf);
    EXPECT_EQ(ModelReleaseManifest::decode(R"({"name": "m", "version": "1", "kind": "trigram")" + oneFile)->kind(),
              ModelReleaseKind::trigram);

    struct Case {
        const char* what;
        std::string json;
    };
    const Case cases[] = {
        {"not json", "{"},
        {"no files", R"({"name": "m", "version": "1", "files": []})"},
        {"a version that climbs", testing::manifestJSON("m", "..", {ManifestFile{"a", "https://h/a", 1, digest}})},
        {"a short digest", testing::manifestJSON("m", "1", {ManifestFile{"a", "https://h/a", 1, "abc"}})},
        {"an upper-case digest", testing::manifestJSON("m", "1", {ManifestFile{"a", "https://h/a", 1, std::string(64, 'A')}})},
        {"a file twice", testing::manifestJSON("m", "1", {ManifestFile{"a", "https://h/a", 1, digest}, ManifestFile{"a", "https://h/b", 1, digest}})},
        {"a working name", testing::manifestJSON("m", "1", {ManifestFile{"a.db.partial", "https://h/a", 1, digest}})},
        {"a negative size", R"({"name": "m", "version": "1", "files": [{"name": "a", "url": "https://h/a", "size": -1, "sha256": ")" +
                                digest + R"("}]})"},
        // Each size alone is a whole number; together they would wrap the total round to 0.
        {"sizes beyond any count", testing::manifestJSON("m", "1", {ManifestFile{"a", "https://h/a", uint64_t{1} << 63, digest}, ManifestFile{"b", "https://h/b", uint64_t{1} << 63, digest}})},
        {"a kind no engine runs", R"({"name": "m", "version": "1", "kind": "onnx")" + oneFile},
        {"a kind that is not a name", R"({"name": "m", "version": "1", "kind": 1)" + oneFile},
        {"one size beyond a signed count", testing::manifestJSON("m", "1", {ManifestFile{"a", "https://h/a", uint64_t{1} << 63, digest}})},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ModelReleaseManifest::decode(c.json, &error).has_value()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

}  // namespace
}  // namespace corvaline
