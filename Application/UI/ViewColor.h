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

    static ViewColor of(Role role, double opacity = 1) { return ViewColor{role, opacity}; }
    static ViewColor primary(double opacity = 1) { return of(Role::primary, opacity); }
    static ViewColor secondary(double opacity = 1) { return of(Role::secondary, opacity); }
    static ViewColor tertiary(double opacity = 1) { return of(Role::tertiary, opacity); }
    static ViewColor accent(double opacity = 1) { return of(Role::accent, opacity); }
    static ViewColor green(double opacity = 1) { return of(Role::green, opacity); }
    static ViewColor red(double opacity = 1) { return of(Role::red, opacity); }
    static ViewColor orange(double opacity = 1) { return of(Role::orange, opacity); }
    static ViewColor yellow(double opacity = 1) { return of(Role::yellow, opacity); }
    static ViewColor blue(double opacity = 1) { return of(Role::blue, opacity); }
    static ViewColor purple(double opacity = 1) { return of(Role::purple, opacity); }
    static ViewColor gray(double opacity = 1) { return of(Role::gray, opacity); }
    static ViewColor white(double opacity = 1) { return of(Role::white, opacity); }
    static ViewColor clear() { return of(Role::clear, 0); }

    // The same colour at another opacity.
    ViewColor withOpacity(double newOpacity) const { return ViewColor{role, newOpacity}; }
    bool operator==(const ViewColor&) const = default;
};

std::string_view name(ViewColor::Role role);

}  // namespace corvaline
