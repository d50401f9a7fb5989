#include "Backend/BackendConfiguration.h"

#include <cstdlib>

#include "Backend/BackendBase64.h"
#include "Platform/Core/MainBundle.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Crypto/SHA256.h"

namespace corvaline {

namespace {

// The product's web API. A reserved example domain: no backend is reachable from this build.
constexpr std::string_view productionApiBaseURLText = "https://corvaline.example/api";

struct URLComponents {
    std::optional<std::string> scheme;
    std::optional<std::string> userInfo;  // user and password, as written
    std::optional<std::string> host;      // present with an authority ("//…")
    std::optional<std::string> port;
    std::string path;
};

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The characters a URL may hold as written: unreserved, reserved and percent escapes.
bool hasOnlyURLCharacters(std::string_view text) {
    constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (isAlpha(c) || isDigit(c) || allowed.find(c) != std::string_view::npos) continue;
        if (c == '%' && index + 2 < text.size() && isHex(text[index + 1]) && isHex(text[index + 2])) {
            index += 2;
            continue;
        }
        return false;
    }
    return true;
}

std::string lowercasedASCII(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

// Splits without resolving against any base; nullopt when the text is not a URL reference.
std::optional<URLComponents> split(std::string_view text) {
    if (!hasOnlyURLCharacters(text)) return std::nullopt;
    URLComponents components;
    std::string_view rest = text;

    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos && colon > 0 && isAlpha(rest[0])) {
        const std::string_view candidate = rest.substr(0, colon);
        bool isScheme = true;
        for (char c : candidate) isScheme = isScheme && (isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.');
        if (isScheme && candidate.find_first_of("/?#") == std::string_view::npos) {
            components.scheme = std::string(candidate);
            rest.remove_prefix(colon + 1);
        }
    }

    const std::size_t queryOrFragment = rest.find_first_of("?#");
    if (queryOrFragment != std::string_view::npos) {
        const std::string_view tail = rest.substr(queryOrFragment);
        if (tail.find('[') != std::string_view::npos || tail.find(']') != std::string_view::npos) return std::nullopt;
        rest = rest.substr(0, queryOrFragment);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t pathStart = rest.find('/');
        std::string_view authority = rest.substr(0, pathStart);
        rest = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            components.userInfo = std::string(authority.substr(0, at));
            authority.remove_prefix(at + 1);
        }
        std::string_view host = authority;
        if (authority.starts_with('[')) {
            const std::size_t close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                components.port = std::string(after.substr(1));
            }
        } else if (const std::size_t portColon = authority.rfind(':'); portColon != std::string_view::npos) {
            host = authority.substr(0, portColon);
            components.port = std::string(authority.substr(portColon + 1));
        }
        if (host.find_first_of("[]") != std::string_view::npos && !host.starts_with('[')) return std::nullopt;
        if (components.port) {
            for (char c : *components.port) {
                if (!isDigit(c)) return std::nullopt;
            }
        }
        components.host = std::string(host);
    }
    if (rest.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    components.path = std::string(rest);
    return components;
}

std::string rebuild(const URLComponents& components) {
    std::string result;
    if (components.scheme) result += *components.scheme + ":";
    if (components.host) {
        result += "//";
        if (components.userInfo) result += *components.userInfo + "@";
        result += *components.host;
        if (components.port) result += ":" + *components.port;
    }
    result += components.path;
    return result;
}

}  // namespace

const std::string& BackendConfiguration::productionApiBaseURL() {
    static const std::string url(productionApiBaseURLText);
    return url;
}

std::string BackendConfiguration::normalizedIdentityAPIBaseURL(std::string_view url) {
    auto components = split(url);
    if (!components) return std::string(url);
    if (components->scheme) components->scheme = lowercasedASCII(*components->scheme);
    if (components->host) components->host = lowercasedASCII(*components->host);
    std::string_view path = components->path;
    while (path.starts_with('/')) path.remove_prefix(1);
    while (path.ends_with('/')) path.remove_suffix(1);
    // `path` looks into the old path: the new one is built apart before it replaces it.
    std::string trimmed;
    if (!path.empty()) {
        trimmed.reserve(path.size() + 1);
        trimmed += '/';
        trimmed += path;
    }
    components->path = std::move(trimmed);
    if (!components->host && components->path.starts_with("//")) return std::string(url);
    return rebuild(*components);
}

std::string BackendConfiguration::scopedStorageName(std::string_view baseName, std::string_view apiBaseURL) {
    const std::string normalized = normalizedIdentityAPIBaseURL(apiBaseURL);
    if (normalized == normalizedIdentityAPIBaseURL(productionApiBaseURL())) return std::string(baseName);
    const std::string hex = crypto::hexString(crypto::SHA256::hash(normalized));
    return std::string(baseName) + "-" + hex.substr(0, 16);
}

std::string BackendConfiguration::identityKeychainAccount(std::string_view apiBaseURL) {
    return scopedStorageName(productionIdentityKeychainAccount, apiBaseURL);
}

std::string BackendConfiguration::scopedKeychainAccount(std::string_view baseAccount, std::string_view apiBaseURL) {
    return scopedStorageName(baseAccount, apiBaseURL);
}

std::string BackendConfiguration::scopedLocalStorageKey(std::string_view baseKey, std::string_view apiBaseURL) {
    return scopedStorageName(baseKey, apiBaseURL);
}

std::optional<crypto::Bytes> BackendConfiguration::backendSigningPublicKeyData() {
    std::string text;
    if (const char* environment = std::getenv("CORVALINE_BACKEND_PUBLIC_KEY_BASE64")) {
        text = environment;  // even when empty: a blank variable hides the bundle's key
    } else if (auto bundleKey = MainBundle::string("CorvalineBackendPublicKeyBase64")) {
        text = std::move(*bundleKey);
    } else {
        return std::nullopt;
    }
    const std::string_view trimmed = text::trimmingWhiteSpaceAndNewlines(text);
    if (trimmed.empty()) return std::nullopt;
    return decodeBase64URLOrStandard(trimmed);
}

}  // namespace corvaline
