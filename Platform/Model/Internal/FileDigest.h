#pragma once

#include <optional>
#include <string>

namespace corvaline::model {

// The lower-case hexadecimal SHA-256 of a file's bytes; absent when it cannot be read.
std::optional<std::string> sha256OfFile(const std::string& path);

}  // namespace corvaline::model
