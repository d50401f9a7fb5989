#include "SurfaceAdapters/Outlook/NativeMac/Extraction/OutlookComposeReading.h"

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

std::string OutlookComposeStructureExtractor::mechanicallyJoinedContext(const std::vector<std::string>& fragments) {
    std::string joined;
    for (size_t index = 0; index < fragments.size(); ++index) {
        if (index > 0) joined.push_back('\n');
        const auto& fragment = fragments[index];
        for (size_t position = 0; position < fragment.size(); ++position) {
            if (fragment[position] == '\r') {
                joined.push_back('\n');
                if (position + 1 < fragment.size() && fragment[position + 1] == '\n') ++position;
            } else {
                joined.push_back(fragment[position]);
            }
        }
    }
    return std::string(text::trimmingWhiteSpaceAndNewlines(joined));
}

}  // namespace corvaline
