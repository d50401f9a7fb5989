#pragma once

// A colour as the views name it: one of the platform's semantic or standard colours, at an
// opacity. The widgets resolve the role against the toolkit's palette; presentation models and
// their tests stay free of the toolkit.

#include <string_view>

namespace corvaline {

struct ViewColor {
    enum class Role {
        primary,
        secondary,
        tertiary,
        accent,
        green,
        red,
        orange,
        yellow,
        blue,
        purple,
        gray,
        white,
        clear,
        controlBackground,
        textBackground,
        windowBackground,
        underPageBackground,
        separator,
    };

    Role role = Role::primary;
    double opacity = 1;

    static ViewColor of(Role role, double opacity = 1);
    static ViewColor primary(double opacity = 1);
    static ViewColor secondary(double opacity = 1);
    static ViewColor tertiary(double opacity = 1);
    static ViewColor accent(double opacity = 1);
    static ViewColor green(double opacity = 1);
    static ViewColor red(double opacity = 1);
    static ViewColor orange(double opacity = 1);
    static ViewColor yellow(double opacity = 1);
    static ViewColor blue(double opacity = 1);
    static ViewColor purple(double opacity = 1);
    static ViewColor gray(double opacity = 1);
    static ViewColor white(double opacity = 1);
    static ViewColor clear();

    // The same colour at another opacity.
    ViewColor withOpacity(double newOpacity) const { return ViewColor{role, newOpacity}; }
    bool operator==(const ViewColor&) const = default;
};

std::string_view name(ViewColor::Role role);

}  // namespace corvaline
