#pragma once

// What the model layer's tests share: temporary model caches, manifests, and a driver that runs
// the test executor until a task ends (running timers as they come due).

#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Model/Internal/FileDigest.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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

// Runs ready work and timers until the task ends; false if it never does.
template <class T>
bool drive(TestExecutor& executor, const Task<T>& task, int maximumTimers = 1000) {
    executor.runUntilIdle();
    for (int timers = 0; !task.isFinished() && timers < maximumTimers; ++timers) {
        if (!executor.advanceToNextTimer()) executor.runUntilIdle();
        if (!task.isFinished() && !executor.hasReadyJobs() && executor.pendingTimerCount() == 0) break;
    }
    return task.isFinished();
}

}  // namespace corvaline::testing
