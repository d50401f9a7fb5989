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

}  // namespace corvaline
