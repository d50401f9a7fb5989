#pragma once

#include <string>
#include <string_view>

namespace corvaline {

// Every CR LF replaced by LF, then every remaining CR by LF.
std::string normalizedLineEnds(std::string_view text);

}  // namespace corvaline
