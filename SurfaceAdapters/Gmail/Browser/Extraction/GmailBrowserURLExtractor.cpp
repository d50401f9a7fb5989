#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailBrowserURLExtractor.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Common/Browser/ChatGPTBrowserURLExtractor.h"

namespace corvaline {

std::string_view name(GmailBrowserKind kind) {
    switch (kind) {
        case GmailBrowserKind::chrome: return "chrome";
        case GmailBrowserKind::safari: return "safari";
    }
    return "chrome";
}

namespace {

bool hasHTTPScheme(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

}  // namespace

std::optional<std::string> GmailBrowserURLExtractor::normalizedPageURL(std::string_view text) {
    const auto trimmed = text::trimmingWhiteSpaceAndNewlines(text);
    if (!ChatGPTBrowserURLExtractor::looksLikeURL(trimmed)) return std::nullopt;
    if (hasHTTPScheme(trimmed)) return std::string(trimmed);
    return "https://" + std::string(trimmed);
}

std::optional<std::string_view> GmailBrowserURLExtractor::host(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos || scheme == 0) return std::nullopt;
    auto authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto user = authority.rfind('@'); user != std::string_view::npos) authority = authority.substr(user + 1);
    if (const auto port = authority.rfind(':'); port != std::string_view::npos) authority = authority.substr(0, port);
    if (authority.empty()) return std::nullopt;
    return authority;
}

bool GmailBrowserURLExtractor::isGmailURL(std::string_view text) {
    const auto url = normalizedPageURL(text);
    if (!url) return false;
    const auto found = host(*url);
    return found && text::lowercased(*found) == gmailWebHost;
}

}  // namespace corvaline
