#pragma once

// The About page: the application's identity, the installed version with its build number,
// the links to the legal and contact pages of the product's web site and the rights line. It
// reads nothing but the main bundle's information dictionary; the tagline and the rights line
// are settings of the build (CORVALINE_TAGLINE, CORVALINE_RIGHTS_LINE).

#include <string>
#include <string_view>
#include <vector>

#include "Application/UI/Settings/SettingsComponents.h"

namespace corvaline {

struct AboutSettingsPane {
    AboutSettingsPane() = delete;

    static constexpr std::string_view productName = "Corvaline";
    static constexpr std::string_view description =
        "Smart autocomplete that never leaves your Mac. Your words stay yours with fast, private AI suggestions "
        "powered locally.";

    struct LinkRow {
        std::string name;
        // A path of the product's web site ("/privacy").
        std::string path;
        bool operator==(const LinkRow&) const = default;
    };

    static SettingsPane pane();
    static std::string_view tagline();
    static std::string_view rightsLine();
    // "2.3.1 (57)": the short version (else "1.0.0") and the build (else "1"), each only when it is text.
    static std::string versionText();
    static SettingsInfoRow versionRow();
    // Privacy Policy, Terms of Service, Contact.
    static const std::vector<LinkRow>& legalLinks();
    static std::string url(const LinkRow& link);
    // Hands the page's address to the default browser; false when the desktop refused it.
    static bool open(const LinkRow& link);
};

}  // namespace corvaline
