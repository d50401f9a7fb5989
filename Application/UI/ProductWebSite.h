#pragma once

// The product's web site: its host is a setting of the build (CORVALINE_WEB_HOST), its pages
// are reached over HTTPS.

#include <string>
#include <string_view>

namespace corvaline {

struct ProductWebSite {
    ProductWebSite() = delete;

    static std::string_view host();
    // "https://<host><path>"; `path` begins with a slash ("/eula").
    static std::string url(std::string_view path);
    // Opens a page of the site in the default browser; false when the desktop refused it.
    static bool open(std::string_view path);
};

}  // namespace corvaline
