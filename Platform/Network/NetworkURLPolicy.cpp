#include "Platform/Network/NetworkURLPolicy.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace corvaline {

namespace {

std::string lowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

struct URLPartText {
    char* text = nullptr;
    ~URLPartText() { curl_free(text); }
};

}  // namespace

bool NetworkURLPolicy::isLoopbackHost(std::string_view host) {
    std::string name = lowercased(host);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    if (name == "localhost" || name == "::1") return true;
    // 127.x.y.z written as four decimal parts.
    if (name.rfind("127.", 0) != 0) return false;
    int parts = 0;
    std::string part;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '.') {
            if (part.empty() || part.size() > 3 || std::stoi(part) > 255) return false;
            ++parts;
            part.clear();
        } else if (std::isdigit(static_cast<unsigned char>(name[i]))) {
            part.push_back(name[i]);
        } else {
            return false;
        }
    }
    return parts == 4;
}

bool NetworkURLPolicy::allows(std::string_view url) {
    // Control characters and spaces never belong in a URL we were handed.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle) return false;
    const std::string text(url);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    URLPartText scheme;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK) return false;
    const std::string schemeName = lowercased(scheme.text);
    URLPartText user;
    if (curl_url_get(handle.get(), CURLUPART_USER, &user.text, 0) == CURLUE_OK) return false;
    URLPartText host;
    const bool hasHost = curl_url_get(handle.get(), CURLUPART_HOST, &host.text, 0) == CURLUE_OK && host.text &&
                         host.text[0] != '\0';
    if (schemeName == "https") return hasHost;
    if (schemeName == "file") return !hasHost || isLoopbackHost(host.text);
    if (schemeName == "http") return hasHost && isLoopbackHost(host.text);
    return false;
}

}  // namespace corvaline
