#include "Platform/Network/NetworkURL.h"

#include <curl/curl.h>

#include <memory>

namespace corvaline {

namespace {

using URLHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::optional<std::string> part(CURLU* handle, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string result(text);
    curl_free(text);
    return result;
}

std::string encodedSegment(std::string_view component) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char c : component) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                                c == '.' || c == '_' || c == '~';
        if (unreserved) {
            result.push_back(static_cast<char>(c));
        } else {
            result.push_back('%');
            result.push_back(digits[c >> 4]);
            result.push_back(digits[c & 0x0F]);
        }
    }
    return result;
}

std::optional<NetworkURL> fromHandle(CURLU* handle);

// Spaces and control characters, which no URL text holds.
bool holdsSpaceOrControl(std::string_view text) {
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f) return true;
    }
    return false;
}

}  // namespace

std::optional<NetworkURL> NetworkURL::parse(std::string_view text) {
    if (holdsSpaceOrControl(text)) return std::nullopt;
    URLHandle handle(curl_url(), &curl_url_cleanup);
    if (!handle) return std::nullopt;
    const std::string input(text);
    if (curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto url = fromHandle(handle.get());
    // The parser decodes a host's percent escapes into its text: a host that spells a control
    // character ("%7F") would come back as a text that is no URL.
    if (url && holdsSpaceOrControl(url->text())) return std::nullopt;
    return url;
}

NetworkURL NetworkURL::make(std::string text, std::string scheme, std::string host, std::string path,
                            std::optional<std::string> query) {
    NetworkURL url;
    url.text_ = std::move(text);
    url.scheme_ = std::move(scheme);
    url.host_ = std::move(host);
    url.path_ = path.empty() ? "/" : std::move(path);
    url.query_ = std::move(query);
    return url;
}

NetworkURL NetworkURL::appendingPathComponent(std::string_view component) const {
    URLHandle handle(curl_url(), &curl_url_cleanup);
    curl_url_set(handle.get(), CURLUPART_URL, text_.c_str(), 0);
    std::string path = path_;
    if (!path.empty() && path.back() == '/') path.pop_back();
    path += '/';
    path += encodedSegment(component);
    curl_url_set(handle.get(), CURLUPART_PATH, path.c_str(), 0);
    auto url = fromHandle(handle.get());
    return url ? *url : *this;
}

namespace {

std::optional<NetworkURL> fromHandle(CURLU* handle) {
    auto text = part(handle, CURLUPART_URL);
    auto scheme = part(handle, CURLUPART_SCHEME);
    if (!text || !scheme) return std::nullopt;
    auto query = part(handle, CURLUPART_QUERY);
    // The URL text leaves out an empty query ("/p?") that the parts still report; requests go
    // out with it and are signed with it, so the text keeps it too.
    if (query && query->empty()) {
        const auto fragment = part(handle, CURLUPART_FRAGMENT);
        const size_t end = fragment ? text->size() - fragment->size() - 1 : text->size();
        if (text->find('?') >= end) text->insert(text->begin() + static_cast<std::ptrdiff_t>(end), '?');
    }
    return NetworkURL::make(std::move(*text), std::move(*scheme), part(handle, CURLUPART_HOST).value_or(""),
                            part(handle, CURLUPART_PATH).value_or("/"), std::move(query));
}

}  // namespace

}  // namespace corvaline
