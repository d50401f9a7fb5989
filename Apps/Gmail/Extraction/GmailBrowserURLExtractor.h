#pragma once

// Which browser shows Gmail, and whether a page is Gmail's.

#include "SurfaceProductContracts/RawValueEnumeration.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

enum class GmailBrowserKind { chrome,
                              safari };

std::string_view name(GmailBrowserKind kind);

template <> struct RawValueCases<GmailBrowserKind> {
    static constexpr std::array all{GmailBrowserKind::chrome, GmailBrowserKind::safari};
};

class GmailBrowserURLExtractor final {
public:
    GmailBrowserURLExtractor() = delete;

    // The one host Gmail's web app is served from; every Gmail host check compares with it.
    static constexpr std::string_view gmailWebHost = "mail.google.com";

    // A URL-like text (a bare host gets "https://") whose host, lower-cased, is exactly the
    // Gmail web host: no subdomain, no other host.
    static bool isGmailURL(std::string_view text);
};

}  // namespace corvaline
