#pragma once

// The files the process syncs while a FileSyncRecorder lives, in order, each by the path its
// descriptor named when it was synced (a directory's too). The process's own fsync() is
// replaced by one that records and then syncs.
//
//     FileSyncRecorder syncs;
//     files::replaceFileAtomically(path, "x");
//     EXPECT_EQ(syncs.paths().back(), path.parent_path());

#include <filesystem>
#include <vector>

namespace corvaline::testing {

class FileSyncRecorder final {
public:
    FileSyncRecorder();
    ~FileSyncRecorder();
    FileSyncRecorder(const FileSyncRecorder&) = delete;
    FileSyncRecorder& operator=(const FileSyncRecorder&) = delete;

    std::vector<std::filesystem::path> paths() const;
};

}  // namespace corvaline::testing
