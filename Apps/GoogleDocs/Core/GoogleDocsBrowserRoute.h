#pragma once

// The page a browser shows, as the Docs runtime compares it with the surfaces it holds.

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

struct GoogleDocsBrowserRoute {
    std::string url;  // as observed
    std::optional<std::string> documentID;
    std::optional<std::string> documentTabID;

    static GoogleDocsBrowserRoute make(std::string url);
    // Keeps the given document ID; the tab comes from the URL only when an ID is given.
    static GoogleDocsBrowserRoute make(std::string url, std::optional<std::string> documentID);

    bool isGoogleDocsDocument() const { return documentID.has_value(); }
    // The identifier names this route's document and tab; false without a tab.
    bool matches(std::string_view surfaceID) const;

    static std::optional<std::string> documentIDFromSurfaceID(std::string_view surfaceID);
    static std::optional<std::string> documentTabIDFromSurfaceID(std::string_view surfaceID);

    bool operator==(const GoogleDocsBrowserRoute& other) const;
};

}  // namespace corvaline
