#include "Application/UI/ViewColor.h"

namespace corvaline {

std::string_view name(ViewColor::Role role) {
    switch (role) {
        case ViewColor::Role::primary: return "primary";
        case ViewColor::Role::secondary: return "secondary";
        case ViewColor::Role::tertiary: return "tertiary";
        case ViewColor::Role::accent: return "accent";
        case ViewColor::Role::green: return "green";
        case ViewColor::Role::red: return "red";
        case ViewColor::Role::orange: return "orange";
        case ViewColor::Role::yellow: return "yellow";
        case ViewColor::Role::blue: return "blue";
        case ViewColor::Role::purple: return "purple";
        case ViewColor::Role::gray: return "gray";
        case ViewColor::Role::white: return "white";
        case ViewColor::Role::clear: return "clear";
        case ViewColor::Role::controlBackground: return "controlBackground";
        case ViewColor::Role::textBackground: return "textBackground";
        case ViewColor::Role::windowBackground: return "windowBackground";
        case ViewColor::Role::underPageBackground: return "underPageBackground";
        case ViewColor::Role::separator: return "separator";
    }
    return "primary";
}

ViewColor ViewColor::of(Role role, double opacity) { return ViewColor{role, opacity}; }

ViewColor ViewColor::primary(double opacity) { return of(Role::primary, opacity); }

ViewColor ViewColor::secondary(double opacity) { return of(Role::secondary, opacity); }

ViewColor ViewColor::tertiary(double opacity) { return of(Role::tertiary, opacity); }

ViewColor ViewColor::accent(double opacity) { return of(Role::accent, opacity); }

ViewColor ViewColor::green(double opacity) { return of(Role::green, opacity); }

ViewColor ViewColor::red(double opacity) { return of(Role::red, opacity); }

ViewColor ViewColor::orange(double opacity) { return of(Role::orange, opacity); }

ViewColor ViewColor::yellow(double opacity) { return of(Role::yellow, opacity); }

ViewColor ViewColor::blue(double opacity) { return of(Role::blue, opacity); }

ViewColor ViewColor::purple(double opacity) { return of(Role::purple, opacity); }

ViewColor ViewColor::gray(double opacity) { return of(Role::gray, opacity); }

ViewColor ViewColor::white(double opacity) { return of(Role::white, opacity); }

ViewColor ViewColor::clear() { return of(Role::clear, 0); }

}  // namespace corvaline
