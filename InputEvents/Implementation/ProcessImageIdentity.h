#pragma once

// What the running application's image was on disk when input started: the executable and its
// signature resources, each as `lstat` describes it (a symbolic link is described itself).
// A file is told by what replacing or rewriting it changes: its device, inode, size and
// modification time. Its status-change time is no part of it: a `chmod`, a new owner or a new
// hard link moves that time while the file stays the very one that runs. Any other difference,
// including a file that can no longer be read, counts as a change.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Core/CaseVariant.h"

namespace corvaline {

struct FileSystemIdentity {
    struct Present {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        bool operator==(const Present&) const = default;
    };
    struct Missing {
        bool operator==(const Missing&) const = default;
    };

    CaseVariant<Present, Missing> value;

    static FileSystemIdentity capture(const std::string& path);

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    bool operator==(const FileSystemIdentity&) const = default;
};
extern template class CaseVariant<FileSystemIdentity::Present, FileSystemIdentity::Missing>;

struct ProcessImageIdentity {
    std::string executablePath;
    FileSystemIdentity executableIdentity;
    std::string codeResourcesPath;
    FileSystemIdentity codeResourcesIdentity;

    // Absent when the main bundle has no executable or either file is missing.
    static std::optional<ProcessImageIdentity> current();

    // Whether fresh captures of both files equal these (the executable first).
    bool isUnchanged() const;

    // The executable, its directory, the signature resources and their directory.
    std::vector<std::string> watchedPaths() const;
};

}  // namespace corvaline
