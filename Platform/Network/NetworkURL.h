#pragma once

// The parts of an absolute URL, as written in it (percent escapes kept).
//
//     auto url = NetworkURL::parse("https://api.example/v1?x=1");
//     url->path();                                   // "/v1"
//     url->appendingPathComponent("install").text(); // "https://api.example/v1/install?x=1"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class NetworkURL final {
public:
    // Absent unless `text` is an absolute URL with a scheme.
    static std::optional<NetworkURL> parse(std::string_view text);

    const std::string& text() const { return text_; }
    const std::string& scheme() const { return scheme_; }
    // Empty when the URL has no host.
    const std::string& host() const { return host_; }
    // At least "/".
    const std::string& path() const { return path_; }
    // Without the "?"; absent when the URL has no query.
    const std::optional<std::string>& query() const { return query_; }

    // The path with one more segment: "/" and `component`, percent-encoded as one segment.
    NetworkURL appendingPathComponent(std::string_view component) const;

    bool operator==(const NetworkURL&) const = default;

    // From parts the URL parser produced; parse() is the way in for any other text.
    static NetworkURL make(std::string text, std::string scheme, std::string host, std::string path,
                           std::optional<std::string> query);

private:
    NetworkURL() = default;

    std::string text_;
    std::string scheme_;
    std::string host_;
    std::string path_;
    std::optional<std::string> query_;
};

}  // namespace corvaline
