#pragma once

// The standard release's successor index, built once per CTest run and shared by the run's test
// processes. The engine builds the index at its first load of a release (seconds under the
// sanitizers, ten under ThreadSanitizer), and the suite installs that release into many fresh
// model caches. CTest names a directory for the run in CORVALINE_TEST_SHARED_MODEL_INDEX and
// empties it as the run starts: the first process to ask builds the index through the engine and
// leaves a copy there, the others copy it beside their release, where the engine checks it against
// its record as it checks its own. Without that directory (an executable run by hand) each release
// builds its own index. The tests of building the index do not call this.

#include "Platform/Model/ModelCacheConfiguration.h"
#include "Platform/Model/ModelReleaseManifest.h"
#include "Platform/Model/ModelReleaseStore.h"
#include "Platform/Model/TrigramInferenceBackend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace corvaline::testing {

// Once `configuration`'s releases are downloaded, before anything loads them: the standard
// release among them (the release itself or a chosen model's fallback). A release that has an
// index already keeps it (an engine may have it mapped).
inline void shareSuccessorIndex(const ModelCacheConfiguration& configuration) {
    namespace fs = std::filesystem;
    const char* shared = std::getenv("CORVALINE_TEST_SHARED_MODEL_INDEX");
    const std::string_view standard = ModelCacheConfiguration::standardManifestJSON();
    if (shared == nullptr || *shared == '\0' ||
        (configuration.manifestJSON != standard && configuration.fallbackManifestJSON != standard)) {
        return;
    }
    const ModelCacheConfiguration release{.modelsDirectory = configuration.modelsDirectory, .manifestJSON = std::string(standard)};
    const auto manifest = ModelReleaseManifest::decode(release.manifestJSON);
    if (!manifest) return;
    const ModelReleaseStore store(configuration.modelsDirectory, *manifest);
    const fs::path index = TrigramInferenceBackend::successorIndexPath(store.releaseDirectory());
    // The index's record (its size and digest) lies beside it.
    const fs::path record = fs::path(index).replace_extension(".json");
    std::error_code error;
    if (fs::exists(index, error) || !store.hasVerifiedStamp()) return;

    const fs::path directory(shared);
    fs::create_directories(directory, error);
    const int lock = ::open((directory / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0) return;
    // Held until the close: a process that comes while the first builds waits for its copy.
    ::flock(lock, LOCK_EX);
    const fs::path copies = directory / manifest->files().front().sha256;
    if (fs::is_directory(copies, error)) {
        fs::copy_file(copies / index.filename(), index, error);
        if (!error) fs::copy_file(copies / record.filename(), record, error);
    } else if (!TrigramInferenceBackend::make(release)->load().failureDescription) {
        // Copied whole under another name first: a copy cut short is never taken for the index.
        const fs::path partial = directory / (copies.filename().string() + ".partial");
        fs::remove_all(partial, error);
        fs::create_directories(partial, error);
        if (!error) fs::copy_file(index, partial / index.filename(), error);
        if (!error) fs::copy_file(record, partial / record.filename(), error);
        if (!error) fs::rename(partial, copies, error);
    }
    ::close(lock);
}

}  // namespace corvaline::testing
