#pragma once

// What a key does, as the input subsystem classifies it.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "Platform/Core/CaseVariant.h"

namespace corvaline {

struct KeystrokeType {
    enum class NavigationDirection { left,
                                     right,
                                     up,
                                     down,
                                     home,
                                     end,
                                     pageUp,
                                     pageDown };

    struct Character {
        std::string text;
        bool operator==(const Character&) const = default;
    };
    struct Navigation {
        NavigationDirection direction;
        bool operator==(const Navigation&) const = default;
    };
    struct Backspace {
        bool operator==(const Backspace&) const = default;
    };
    struct Enter {
        bool operator==(const Enter&) const = default;
    };
    struct Tab {
        bool operator==(const Tab&) const = default;
    };
    struct Escape {
        bool operator==(const Escape&) const = default;
    };
    struct Modifier {
        bool operator==(const Modifier&) const = default;
    };
    struct SystemKey {
        bool operator==(const SystemKey&) const = default;
    };

    CaseVariant<Character, Navigation, Backspace, Enter, Tab, Escape, Modifier, SystemKey> value;

    static KeystrokeType character(std::string text);
    static KeystrokeType navigation(NavigationDirection direction);
    static KeystrokeType backspace();
    static KeystrokeType enter();
    static KeystrokeType tab();
    static KeystrokeType escape();
    static KeystrokeType modifier();
    static KeystrokeType systemKey();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const KeystrokeType&) const = default;

    // The type a virtual key code has by itself. Never `character`: letters, digits,
    // punctuation and space are `systemKey` here and become characters through their text.
    static KeystrokeType classify(uint16_t keyCode);
    // The virtual key codes of F1 to F20.
    static const std::set<uint16_t>& functionKeyCodes();
};
extern template class CaseVariant<
    KeystrokeType::Character, KeystrokeType::Navigation, KeystrokeType::Backspace, KeystrokeType::Enter,
    KeystrokeType::Tab, KeystrokeType::Escape, KeystrokeType::Modifier, KeystrokeType::SystemKey>;

std::string_view name(KeystrokeType::NavigationDirection direction);

}  // namespace corvaline
