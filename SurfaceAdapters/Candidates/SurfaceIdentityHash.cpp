#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"

#include "Platform/Core/Identifiers.h"

#include <algorithm>
#include <cstddef>

namespace corvaline {

std::string SurfaceIdentityHash::stableHash(std::string_view text) { return lowerHex64(fnv1a64(text)); }

std::string SurfaceIdentityHash::joined(std::initializer_list<std::string_view> fields) {
    std::string result;
    bool first = true;
    for (const auto field : fields) {
        if (!first) result.push_back('\x1F');
        first = false;
        result.append(field);
    }
    return result;
}

std::string SurfaceIdentityHash::sortedClasses(std::vector<std::string> classes) {
    std::sort(classes.begin(), classes.end());
    std::string result;
    for (size_t position = 0; position < classes.size(); ++position) {
        if (position > 0) result.push_back(' ');
        result += classes[position];
    }
    return result;
}

}  // namespace corvaline
