#include "Application/UI/ProductWebSite.h"

#include "Platform/Desktop/Workspace.h"

#ifndef CORVALINE_WEB_HOST
#error "CORVALINE_WEB_HOST names the product's web host; the build sets it"
#endif

namespace corvaline {

std::string_view ProductWebSite::host() { return CORVALINE_WEB_HOST; }

std::string ProductWebSite::url(std::string_view path) {
    std::string url = "https://";
    url += host();
    url += path;
    return url;
}

bool ProductWebSite::open(std::string_view path) { return desktop::Workspace::openURL(url(path)); }

}  // namespace corvaline
