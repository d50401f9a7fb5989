#pragma once

// What the model layer's tests share: temporary model caches, manifests, and a driver that runs
// the test executor until a task ends (running timers as they come due).

#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/RunLoopThread.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/Internal/FileDigest.h"
#include "Tests/Main/Settle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

namespace corvaline::testing {

struct TemporaryDirectory {
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvaline-model-test-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        // Verified files are read-only; the directory still lets them go.
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    std::filesystem::path path;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream input(path, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string sha256Of(const std::string& bytes) {
    TemporaryDirectory directory;
    writeFile(directory.path / "bytes", bytes);
    return *model::sha256OfFile((directory.path / "bytes").string());
}

inline std::string patternedBody(size_t size, int seed = 0) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 13 + seed) % 26);
    return body;
}

struct ManifestFile {
    std::string name;
    std::string url;
    uint64_t size;
    std::string sha256;
};

inline std::string manifestJSON(const std::string& name, const std::string& version, const std::vector<ManifestFile>& files) {
    std::string json = R"({"name": ")" + name + R"(", "version": ")" + version + R"(", "files": [)";
    for (size_t i = 0; i < files.size(); ++i) {
        if (i > 0) json += ", ";
        json += R"({"name": ")" + files[i].name + R"(", "url": ")" + files[i].url + R"(", "size": )" +
                std::to_string(files[i].size) + R"(, "sha256": ")" + files[i].sha256 + R"("})";
    }
    return json + "]}";
}

// One request through an engine whose backend runs on a worker thread of its own, the main loop
// driven until it ends (at most `limit` of real time): its result, whether the task went on on
// the main thread, and how many progress reports came from another thread.
struct WorkerThreadRun {
    bool finished = false;
    InferenceExecutionResult result;
    bool resumedOnMainThread = false;
    int progressOffMainThread = 0;
};

inline WorkerThreadRun runOnWorkerThread(const std::shared_ptr<InferenceBackend>& backend, InferenceExecutionRequest request,
                                         std::chrono::seconds limit) {
    RunLoopThread worker("test.inference-worker");
    EXPECT_TRUE(worker.start());
    TestExecutor executor;
    auto engine = InferenceEngine::make(backend, {.workerExecutor = &worker.executor()});
    const auto mainThread = std::this_thread::get_id();
    auto offMain = std::make_shared<std::atomic<int>>(0);
    auto task = Task<std::pair<InferenceExecutionResult, bool>>::start(
        [engine, request = std::move(request), offMain, mainThread]() -> Async<std::pair<InferenceExecutionResult, bool>> {
            co_await engine->load();
            auto onProgress = [offMain, mainThread](const InferenceProvenPrefixProgress&) {
                if (std::this_thread::get_id() != mainThread) offMain->fetch_add(1);
            };
            InferenceExecutionResult result = co_await engine->executeRaw(request, onProgress);
            co_return std::make_pair(result, isMainThread());
        });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!task.isFinished() && std::chrono::steady_clock::now() < deadline) {
        executor.runUntilIdle();
        std::this_thread::yield();
    }
    WorkerThreadRun run;
    run.finished = task.isFinished();
    if (run.finished) {
        run.result = task.result().first;
        run.resumedOnMainThread = task.result().second;
        run.progressOffMainThread = offMain->load();
    }
    worker.stop();
    return run;
}

}  // namespace corvaline::testing
