#pragma once

// Replaces a file whole: the bytes go to a fresh temporary file beside it, are synced, and the
// temporary file is renamed over the old one, so a reader never sees half a file. The
// directory is created (mode 0700) when it is missing.

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace corvaline::files {

// Writes every byte of `bytes` to the open file, going on after interruptions; false on the
// first failure (errno says why).
bool writeAll(int descriptor, std::string_view bytes);

// False when the file could not be written; the old file, if any, is then untouched.
bool replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

}  // namespace corvaline::files
