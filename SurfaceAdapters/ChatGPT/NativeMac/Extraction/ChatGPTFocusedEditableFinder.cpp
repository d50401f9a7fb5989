#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTFocusedEditableFinder.h"

#include "SurfaceAdapters/Common/Browser/BrowserHostURLExtractor.h"
#include "SurfaceAdapters/Common/Browser/ChatGPTBrowserURLExtractor.h"

#include <algorithm>

namespace corvaline {

bool ChatGPTBrowserURLExtractor::isChatGPTURL(std::string_view url) {
    const auto host = BrowserHostURLExtractor::normalizedHost(url);
    if (!host) return false;
    const auto& hosts = ChatGPTBrowserURLRecognition::chatGPTWebHosts;
    return std::find(hosts.begin(), hosts.end(), *host) != hosts.end();
}

}  // namespace corvaline
