#include "ProductAdapters/LineEnds.h"

namespace corvaline {

std::string normalizedLineEnds(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\r') {
            result += '\n';
            if (index + 1 < text.size() && text[index + 1] == '\n') ++index;
        } else {
            result += text[index];
        }
    }
    return result;
}

}  // namespace corvaline
