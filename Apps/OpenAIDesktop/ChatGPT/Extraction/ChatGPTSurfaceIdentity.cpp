#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTSurfaceIdentity.h"

#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <utility>

namespace corvaline {

std::string ChatGPTSurfaceIdentity::surfaceID(std::string_view role, std::string_view subrole,
                                              std::string_view description, std::string_view title,
                                              std::string_view placeholder, std::string_view identifier,
                                              std::string_view help, std::string_view windowTitle,
                                              const std::vector<std::string>& domClasses,
                                              std::string_view instanceDiscriminator) {
    // Focus comes and goes with its class; the composer stays the same surface. Classes sort by
    // the scalars of their canonical form (the byte order of its UTF-8) and hash as read.
    std::vector<std::pair<std::string, std::string_view>> classes;
    for (const auto& name : domClasses) {
        if (!text::canonicallyEquivalent(name, "ProseMirror-focused")) classes.emplace_back(text::nfc(name), name);
    }
    std::stable_sort(classes.begin(), classes.end(),
                     [](const auto& first, const auto& second) { return first.first < second.first; });
    std::string joinedClasses;
    for (const auto& [canonical, name] : classes) {
        if (!joinedClasses.empty()) joinedClasses.push_back(' ');
        joinedClasses.append(name);
    }
    auto joined = SurfaceIdentityHash::joined(
        {role, subrole, description, title, placeholder, identifier, help, windowTitle, joinedClasses});
    if (!instanceDiscriminator.empty()) {
        joined.push_back('\x1F');
        joined.append(instanceDiscriminator);
    }
    return "chatgpt:" + SurfaceIdentityHash::stableHash(joined);
}

}  // namespace corvaline
