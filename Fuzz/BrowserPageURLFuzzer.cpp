// Page URLs as browsers answer them through the accessibility interface ("AXURL" of a web area,
// the value of an address field), and what the browser surfaces make of them. Normalizing is
// idempotent and keeps a page's reading (a Gmail page, a Docs document and tab) unchanged; a
// parsed URL parses again from its own text to itself; a document route is the same as itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Apps/Gmail/Extraction/GmailBrowserURLExtractor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsBrowserURLPolicy.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Network/NetworkURL.h"
#include "Platform/Network/URLComponents.h"
#include "SurfaceAdapters/Browser/BrowserHostURLExtractor.h"
#include "SurfaceAdapters/Browser/ChatGPTBrowserURLExtractor.h"

using namespace corvaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(fuzz::text(data, size));

    if (auto url = NetworkURL::parse(text)) {
        CORVALINE_FUZZ_CHECK(!url->scheme().empty() && url->path().starts_with("/"));
        CORVALINE_FUZZ_CHECK(NetworkURL::parse(url->text()) == url);
    }
    if (auto components = URLComponents::parse(text)) {
        CORVALINE_FUZZ_CHECK(!components->scheme().empty() && (!components->host() || !components->host()->empty()));
        CORVALINE_FUZZ_CHECK(components->path().empty() || components->path().starts_with("/"));
    }

    const std::optional<std::string> normalized = BrowserHostURLExtractor::normalizedURLString(std::string_view(text));
    const std::optional<std::string> host = BrowserHostURLExtractor::normalizedHost(text);
    CORVALINE_FUZZ_CHECK(!host || (normalized && !host->empty()));
    CORVALINE_FUZZ_CHECK(GoogleDocsBrowserURLPolicy::normalizedURL(text) == normalized);
    if (normalized) {
        CORVALINE_FUZZ_CHECK(ChatGPTBrowserURLExtractor::looksLikeURL(*normalized));
        CORVALINE_FUZZ_CHECK(BrowserHostURLExtractor::normalizedURLString(std::string_view(*normalized)) == normalized);
        CORVALINE_FUZZ_CHECK(GmailBrowserURLExtractor::isGmailURL(*normalized) == GmailBrowserURLExtractor::isGmailURL(text));
        CORVALINE_FUZZ_CHECK(BrowserHostURLExtractor::normalizedHost(*normalized) == host);
    } else {
        CORVALINE_FUZZ_CHECK(!GmailBrowserURLExtractor::isGmailURL(text));
    }

    const std::optional<std::string> document = GoogleDocsBrowserURLPolicy::documentID(text);
    const std::optional<std::string> tab = GoogleDocsBrowserURLPolicy::documentTabID(text);
    CORVALINE_FUZZ_CHECK(document.has_value() == tab.has_value());
    CORVALINE_FUZZ_CHECK(GoogleDocsBrowserURLPolicy::identifiesSameDocumentRoute(text, text) == document.has_value());
    if (document) {
        CORVALINE_FUZZ_CHECK(!document->empty() && !tab->empty());
        CORVALINE_FUZZ_CHECK(normalized.has_value());
        CORVALINE_FUZZ_CHECK(GoogleDocsBrowserURLPolicy::documentID(*normalized) == document);
        CORVALINE_FUZZ_CHECK(GoogleDocsBrowserURLPolicy::documentTabID(*normalized) == tab);
    }
    return 0;
}
