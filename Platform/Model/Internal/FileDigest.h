#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvaline::model {

// The lower-case hexadecimal SHA-256 of a file's bytes; absent when it cannot be read.
std::optional<std::string> sha256OfFile(const std::string& path);
// The same for bytes in memory.
std::optional<std::string> sha256OfBytes(std::string_view bytes);
// The id git gives the same bytes as a blob (SHA-1 over "blob <size>\0" and the bytes), in the
// same form: what a model hub names a small file by.
std::optional<std::string> gitBlobIdOfBytes(std::string_view bytes);

}  // namespace corvaline::model
