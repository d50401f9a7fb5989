#include "Platform/Network/URLComponents.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace corvaline {

namespace {

using URLHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned int flags = 0) {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string result(text);
    curl_free(text);
    return result;
}

bool isHexDigit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Characters a URL never carries unescaped, and escapes that are not two hex digits. Such a
// text is where URL readers disagree ("a\@b" is a user to one and a path to another), so it is
// no URL at all.
bool holdsOnlyURLCharacters(std::string_view text) {
    constexpr std::string_view forbidden = "\\\"<>^`{|}";
    for (size_t index = 0; index < text.size(); ++index) {
        const auto c = static_cast<unsigned char>(text[index]);
        if (c <= 0x20 || c == 0x7f || forbidden.find(static_cast<char>(c)) != std::string_view::npos) return false;
        if (c == '%' && (index + 2 >= text.size() || !isHexDigit(static_cast<unsigned char>(text[index + 1])) ||
                         !isHexDigit(static_cast<unsigned char>(text[index + 2])))) {
            return false;
        }
    }
    return true;
}

// Where the authority after "scheme://" ends, or npos without one. An empty authority followed
// by a path ("https:///host/") is no authority: the parser underneath would take the path's
// first segment for the host.
std::optional<size_t> authorityEnd(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || text.substr(colon + 1, 2) != "//") return std::nullopt;
    const auto start = colon + 3;
    const auto end = text.find_first_of("/?#", start);
    return end == std::string_view::npos ? text.size() : end;
}

}  // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
    if (!holdsOnlyURLCharacters(text)) return std::nullopt;
    const auto authority = authorityEnd(text);
    if (!authority || *authority == text.find(':') + 3) return std::nullopt;
    URLHandle handle(curl_url(), &curl_url_cleanup);
    if (!handle) return std::nullopt;
    const std::string input(text);
    if (curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS) !=
        CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    if (!scheme) return std::nullopt;
    URLComponents url;
    url.scheme_ = std::move(*scheme);
    url.user_ = part(handle.get(), CURLUPART_USER);
    if (auto host = part(handle.get(), CURLUPART_HOST, CURLU_URLDECODE); host && !host->empty()) {
        if (host->size() >= 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
        url.host_ = std::move(*host);
    }
    if (const auto port = part(handle.get(), CURLUPART_PORT)) {
        url.port_ = static_cast<uint16_t>(std::strtoul(port->c_str(), nullptr, 10));
    }
    // The parser underneath answers "/" for a URL without a path; the text says whether it had one.
    if (*authority < text.size() && text[*authority] == '/') url.path_ = part(handle.get(), CURLUPART_PATH).value_or("");
    url.query_ = part(handle.get(), CURLUPART_QUERY);
    url.fragment_ = part(handle.get(), CURLUPART_FRAGMENT);
    return url;
}

}  // namespace corvaline
