#pragma once

// A URL taken apart into its components, the one way the system reads a URL it did not make
// (a browser's page address, a link). The reading is the standard one for URLs with an
// authority: a text that holds a character no URL may carry (white space, a control, a
// backslash, a quote, angle or curly brackets, "^", "`", "|") or a malformed percent escape is
// refused whole rather than guessed at, so that no part of the text can read as a host it is
// not. Bytes above ASCII are taken as written (addresses shown with Unicode in them).
//
//     auto url = URLComponents::parse("https://Mail.example:8443/u/0/?q=1#inbox/7");
//     url->host();      // "Mail.example" (case as written; compare lower-cased)
//     url->port();      // 8443
//     url->path();      // "/u/0/"
//     url->fragment();  // "inbox/7"
//
// Pure and thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class URLComponents final {
public:
    // Absent when `text` is not a URL with a scheme, or when what follows "//" is not an
    // authority (an unreadable host, a port that is not a number up to 65535).
    static std::optional<URLComponents> parse(std::string_view text);

    // Lower-cased.
    const std::string& scheme() const { return scheme_; }
    const std::optional<std::string>& user() const { return user_; }
    // Percent escapes decoded, case as written, an IPv6 address without its brackets; absent
    // when the URL has no authority or an empty host.
    const std::optional<std::string>& host() const { return host_; }
    const std::optional<uint16_t>& port() const { return port_; }
    // As written, percent escapes and dot segments kept; empty when the URL has no path.
    const std::string& path() const { return path_; }
    // Without the "?" or "#"; absent when the URL has none.
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    bool operator==(const URLComponents&) const = default;

private:
    URLComponents() = default;

    std::string scheme_;
    std::optional<std::string> user_;
    std::optional<std::string> host_;
    std::optional<uint16_t> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace corvaline
