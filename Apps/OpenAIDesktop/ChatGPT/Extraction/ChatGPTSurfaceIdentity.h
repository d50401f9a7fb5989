#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

class ChatGPTSurfaceIdentity final {
public:
    ChatGPTSurfaceIdentity() = delete;

    // "chatgpt:" and the hash of the nine fields (the classes without "ProseMirror-focused",
    // sorted and joined by one space), with the discriminator as a tenth only when not empty.
    // The draft takes no part, so typing keeps the identifier; nor does the DOM identifier.
    static std::string surfaceID(std::string_view role, std::string_view subrole, std::string_view description,
                                 std::string_view title, std::string_view placeholder, std::string_view identifier,
                                 std::string_view help, std::string_view windowTitle,
                                 const std::vector<std::string>& domClasses, std::string_view instanceDiscriminator);
};

}  // namespace corvaline
