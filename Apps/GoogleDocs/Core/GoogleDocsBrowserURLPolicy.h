#pragma once

// Whether a page URL is a Docs document, and its document and tab. Page URLs come from another
// application's tree, so the host is taken from a parsed authority: user information, a port,
// letter case and a trailing dot cannot make a foreign host pass.

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class GoogleDocsBrowserURLPolicy final {
public:
    GoogleDocsBrowserURLPolicy() = delete;

    // Documents live on this host or on a subdomain of it.
    static constexpr std::string_view webHost = "docs.google.com";
    // The tab of a document URL without a "tab" query item.
    static constexpr std::string_view defaultTabID = "t.0";

    // The part after "d" that follows a "document" part of the path, percent-decoded.
    static std::optional<std::string> documentID(const std::optional<std::string>& url);
    // The first "tab" query item, trimmed, else "t.0"; absent unless the URL has a document ID.
    static std::optional<std::string> documentTabID(const std::optional<std::string>& url);
    // Both URLs name a document and a tab, and the same ones.
    static bool identifiesSameDocumentRoute(const std::optional<std::string>& url,
                                            const std::optional<std::string>& otherURL);

    // Trimmed; absent unless URL-like; "https://" put in front of a text without an http(s) scheme.
    static std::optional<std::string> normalizedURL(std::string_view text);
};

}  // namespace corvaline
