#include "ProductAdapters/ContextFrameHash.h"

#include "Platform/Core/Identifiers.h"

namespace corvaline {

std::string ContextFrameHash::identifier(std::string_view prefix, std::string_view bytes) {
    return std::string(prefix) + lowerHex64(fnv1a64(bytes));
}

std::string ContextFrameHash::identifierOfParts(std::string_view prefix, std::initializer_list<std::string_view> parts) {
    std::string joined;
    bool first = true;
    for (const std::string_view part : parts) {
        if (!first) joined += '\x1F';
        first = false;
        joined.append(part);
    }
    return identifier(prefix, joined);
}

}  // namespace corvaline
