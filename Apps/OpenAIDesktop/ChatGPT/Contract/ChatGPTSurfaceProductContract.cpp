#include "Apps/OpenAIDesktop/ChatGPT/Contract/ChatGPTSurfaceProductContract.h"

namespace corvaline {

std::string_view name(ChatGPTBrowserKind kind) {
    switch (kind) {
        case ChatGPTBrowserKind::chrome: return "chrome";
        case ChatGPTBrowserKind::safari: return "safari";
    }
    return {};
}

bool ChatGPTComposeSnapshot::operator==(const ChatGPTComposeSnapshot& other) const {
    return contract_fields::equal(draft, other.draft);
}

}  // namespace corvaline
