#pragma once

// State files: read whole without ever waiting on something that is not a file, and replaced
// whole so that a reader never sees half of one.
//
//     files::RegularFileRead read = files::readRegularFile(path, {.maxBytes = 1 << 20});
//     if (read.outcome == files::RegularFileRead::Outcome::read) parse(read.bytes);
//     files::removeLeftoverTemporaries(path);            // when the store opens
//     files::replaceFileAtomically(path, newBytes);      // on every change
//
// A replacement goes to a fresh temporary file beside the file, ".<name>.XXXXXX", which is
// synced and renamed over it; the directory is synced after the rename, so the new name survives
// a crash too. A destination that is a symbolic link is written through: the file the link
// names is replaced and the link stays. A process that dies during a write leaves its
// temporary behind; the store removes such leftovers when it opens. A temporary is locked while
// its write runs, so a store opened meanwhile (another process, another store over the same
// file) never removes one that is still being written.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/Concurrency/UniqueFunction.h"

namespace corvaline::files {

// Writes every byte of `bytes` to the open file, going on after interruptions; false on the
// first failure (errno says why).
bool writeAll(int descriptor, std::string_view bytes);

struct RegularFileOptions {
    // Larger files are not read (tooLarge).
    std::size_t maxBytes = std::size_t{1} << 20;
    // False: a symbolic link is refused (notRegular) instead of read through.
    bool followLinks = true;
};

struct RegularFileRead {
    enum class Outcome {
        read,
        // Nothing has the name (a dangling link included).
        missing,
        // A directory, FIFO, socket or device: never opened for reading in a way that waits.
        notRegular,
        tooLarge,
        // It exists but could not be opened or read whole.
        unreadable,
    };
    Outcome outcome = Outcome::missing;
    // The whole file when read.
    std::string bytes{};
    // Of what was opened, for read, notRegular and tooLarge.
    uid_t owner = 0;
    mode_t mode = 0;
};

// Reads a whole regular file. The open does not block (a FIFO without a writer, a device), and
// what it opened is checked to be a regular file before anything is read from it.
RegularFileRead readRegularFile(const std::filesystem::path& path, RegularFileOptions options = {});

// The file a path names once its symbolic links are followed (at most 40 of them); the path
// itself when it is no link. The file need not exist.
std::filesystem::path resolvedDestination(const std::filesystem::path& path);

// A temporary file beside its destination, private to this write: created with `mode`, locked
// for as long as it lives, removed unless it became the destination.
class PendingFile final {
public:
    // Absent when the temporary could not be created (errno says why). The destination's
    // directory is created (mode 0700) when it is missing.
    static std::optional<PendingFile> create(const std::filesystem::path& destination, mode_t mode);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    int descriptor() const { return descriptor_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }

    // Syncs the bytes written, renames the temporary over the destination and syncs the
    // directory. False when any step failed; the destination is then as it was.
    bool replaceDestination();
    // The same, but only where nothing has the destination's name: false with errno EEXIST
    // when something has, and the destination is left alone.
    bool becomeDestinationIfAbsent();

private:
    PendingFile(int descriptor, std::filesystem::path destination, std::filesystem::path temporary);
    bool syncBytes();

    int descriptor_ = -1;
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    bool committed_ = false;
};

// False when the file could not be written (errno says why); the old file, if any, is then
// untouched. Writes through a symbolic link (see above).
bool replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

// The destination name of a temporary named as PendingFile names them; absent for any other name.
std::optional<std::string_view> temporaryDestinationName(std::string_view fileName);

// Removes from `directory` what writes that never finished left behind: the files whose names
// `isLeftover` accepts that are regular, the user's own, and not held by a write in progress.
// Answers how many were removed.
std::size_t removeLeftoverTemporaries(const std::filesystem::path& directory,
                                      FunctionRef<bool(std::string_view fileName)> isLeftover);
// The leftover temporaries of one destination (beside the file a link names).
std::size_t removeLeftoverTemporaries(const std::filesystem::path& destination);

}  // namespace corvaline::files
