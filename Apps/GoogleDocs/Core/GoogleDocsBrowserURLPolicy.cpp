#include "Apps/GoogleDocs/Core/GoogleDocsBrowserURLPolicy.h"

#include "Apps/GoogleDocs/Core/GoogleDocsPercentEncoding.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Network/URLComponents.h"
#include "SurfaceAdapters/Browser/BrowserHostURLExtractor.h"
#include "SurfaceProductContracts/ContractFieldEquality.h"

#include <vector>

namespace corvaline {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find(separator, start);
        const auto stop = end == std::string_view::npos ? text.size() : end;
        parts.push_back(text.substr(start, stop - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

bool isDocsHost(std::string host) {
    host = text::lowercased(host);
    const std::string_view docs = GoogleDocsBrowserURLPolicy::webHost;
    if (host == docs) return true;
    return host.size() > docs.size() + 1 && host.ends_with(docs) && host[host.size() - docs.size() - 1] == '.';
}

std::optional<URLComponents> parsedDocsURL(const std::optional<std::string>& url) {
    if (!url) return std::nullopt;
    const auto normalized = GoogleDocsBrowserURLPolicy::normalizedURL(*url);
    if (!normalized) return std::nullopt;
    auto parsed = URLComponents::parse(*normalized);
    if (!parsed || !parsed->host() || !isDocsHost(*parsed->host())) return std::nullopt;
    return parsed;
}

}  // namespace

std::optional<std::string> GoogleDocsBrowserURLPolicy::normalizedURL(std::string_view text) {
    return BrowserHostURLExtractor::normalizedURLString(text);
}

std::optional<std::string> GoogleDocsBrowserURLPolicy::documentID(const std::optional<std::string>& url) {
    const auto parsed = parsedDocsURL(url);
    if (!parsed) return std::nullopt;
    std::vector<std::string> parts;
    for (const auto part : split(parsed->path(), '/')) {
        if (!part.empty()) parts.push_back(GoogleDocsPercentEncoding::decodedOrUnchanged(part));
    }
    std::size_t index = 0;
    while (index < parts.size() && parts[index] != "document") ++index;
    if (index == parts.size()) return std::nullopt;
    while (index < parts.size() && parts[index] != "d") ++index;
    if (index + 1 >= parts.size() || parts[index + 1].empty()) return std::nullopt;
    return parts[index + 1];
}

std::optional<std::string> GoogleDocsBrowserURLPolicy::documentTabID(const std::optional<std::string>& url) {
    if (!documentID(url)) return std::nullopt;
    const auto parsed = parsedDocsURL(url);
    if (!parsed) return std::nullopt;
    if (const auto& query = parsed->query()) {
        for (const auto item : split(*query, '&')) {
            const auto equals = item.find('=');
            if (GoogleDocsPercentEncoding::decodedOrUnchanged(item.substr(0, equals)) != "tab") continue;
            if (equals == std::string_view::npos) break;
            const auto value = GoogleDocsPercentEncoding::decodedOrUnchanged(item.substr(equals + 1));
            const auto trimmed = text::trimmingWhiteSpaceAndNewlines(value);
            if (!trimmed.empty()) return std::string(trimmed);
            break;
        }
    }
    return std::string(defaultTabID);
}

bool GoogleDocsBrowserURLPolicy::identifiesSameDocumentRoute(const std::optional<std::string>& url,
                                                             const std::optional<std::string>& otherURL) {
    const auto document = documentID(url);
    const auto tab = documentTabID(url);
    const auto otherDocument = documentID(otherURL);
    const auto otherTab = documentTabID(otherURL);
    if (!document || !tab || !otherDocument || !otherTab) return false;
    return contract_fields::equal(*document, *otherDocument) && contract_fields::equal(*tab, *otherTab);
}

}  // namespace corvaline
