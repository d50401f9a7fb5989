#include "Apps/Gmail/Extraction/GmailBrowserURLExtractor.h"

#include "SurfaceAdapters/Browser/BrowserHostURLExtractor.h"

namespace corvaline {

std::string_view name(GmailBrowserKind kind) {
    switch (kind) {
        case GmailBrowserKind::chrome: return "chrome";
        case GmailBrowserKind::safari: return "safari";
    }
    return "chrome";
}

bool GmailBrowserURLExtractor::isGmailURL(std::string_view text) {
    return BrowserHostURLExtractor::normalizedHost(text) == gmailWebHost;
}

}  // namespace corvaline
