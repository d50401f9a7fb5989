#pragma once

// Docs surface identifiers are readable text, so a surface can be matched against the page a
// browser shows without reading the page again:
//
//     "googleDocs." browser ":" document ":" tab ":" frame
//     "googleDocs.chrome:abc:t.0:100x201x816x1056"
//
// The document is the page URL's document ID, else the trimmed web-area title, else
// "unknown-document"; the tab is the URL's tab ID, else "unknown-tab"; both percent-encoded.
// Identifiers can carry a document's title: keep them out of logs.

#include "Apps/GoogleDocs/Contract/GoogleDocsSurfaceProductContract.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

class GoogleDocsSurfaceIdentity final {
public:
    GoogleDocsSurfaceIdentity() = delete;

    // The frame is its minimum x, minimum y, width and height, each rounded half away from zero
    // and joined by "x". A value that is not finite is written as 0 and one beyond the 64-bit
    // range as the nearest 64-bit integer, so every frame yields an identifier.
    static std::string surfaceID(GoogleDocsBrowserKind browserKind, std::string_view pageURL,
                                 std::string_view webAreaTitle, const SuggestionRect& composeFrame);

    // Absent for an identifier of another form, and for the placeholder components.
    static std::optional<std::string> documentID(std::string_view surfaceID);
    static std::optional<std::string> documentTabID(std::string_view surfaceID);

    // One frame value of an identifier.
    static int64_t frameComponent(double value);
};

}  // namespace corvaline
