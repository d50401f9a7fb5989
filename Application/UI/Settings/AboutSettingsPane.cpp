#include "Application/UI/Settings/AboutSettingsPane.h"

#include "Application/UI/ProductWebSite.h"
#include "Platform/Core/MainBundle.h"

#ifndef CORVALINE_TAGLINE
#error "CORVALINE_TAGLINE is the About page's tagline; the build sets it"
#endif
#ifndef CORVALINE_RIGHTS_LINE
#error "CORVALINE_RIGHTS_LINE is the About page's rights line; the build sets it"
#endif

namespace corvaline {

SettingsPane AboutSettingsPane::pane() {
    return {.title = "About", .subtitle = "Version, acknowledgments, and legal links."};
}

std::string_view AboutSettingsPane::tagline() { return CORVALINE_TAGLINE; }

std::string_view AboutSettingsPane::rightsLine() { return CORVALINE_RIGHTS_LINE; }

std::string AboutSettingsPane::versionText() {
    const std::string version = MainBundle::string("CFBundleShortVersionString").value_or("1.0.0");
    const std::string build = MainBundle::string("CFBundleVersion").value_or("1");
    return version + " (" + build + ")";
}

SettingsInfoRow AboutSettingsPane::versionRow() {
    return {.systemImage = "number", .tint = ViewColor::secondary(), .title = "Installed version", .trailing = SettingsTrailingText{.text = versionText()}};
}

const std::vector<AboutSettingsPane::LinkRow>& AboutSettingsPane::legalLinks() {
    static const std::vector<LinkRow> links{
        {.name = "Privacy Policy", .path = "/privacy"},
        {.name = "Terms of Service", .path = "/terms"},
        {.name = "Contact", .path = "/contact"},
    };
    return links;
}

std::string AboutSettingsPane::url(const LinkRow& link) { return ProductWebSite::url(link.path); }

bool AboutSettingsPane::open(const LinkRow& link) { return ProductWebSite::open(link.path); }

}  // namespace corvaline
