#pragma once

// The keyboard modifier flags of a keystroke, with the platform's bit values. Event flags carry
// the same eight bits in the same positions; nothing else is kept.

#include <cstdint>

namespace corvaline {

struct KeyboardModifierFlags {
    uint64_t rawValue = 0;

    static const KeyboardModifierFlags capsLock;
    static const KeyboardModifierFlags shift;
    static const KeyboardModifierFlags control;
    static const KeyboardModifierFlags option;
    static const KeyboardModifierFlags command;
    static const KeyboardModifierFlags numericPad;
    static const KeyboardModifierFlags help;
    static const KeyboardModifierFlags function;

    // Bits 16 to 23: the eight flags above.
    static constexpr uint64_t mask = 0x00FF0000;

    constexpr bool contains(KeyboardModifierFlags flags) const {
        return (rawValue & flags.rawValue) == flags.rawValue;
    }
    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr KeyboardModifierFlags operator|(KeyboardModifierFlags other) const {
        return {rawValue | other.rawValue};
    }
    bool operator==(const KeyboardModifierFlags&) const = default;
};

inline constexpr KeyboardModifierFlags KeyboardModifierFlags::capsLock{uint64_t{1} << 16};
inline constexpr KeyboardModifierFlags KeyboardModifierFlags::shift{uint64_t{1} << 17};
inline constexpr KeyboardModifierFlags KeyboardModifierFlags::control{uint64_t{1} << 18};
inline constexpr KeyboardModifierFlags KeyboardModifierFlags::option{uint64_t{1} << 19};
inline constexpr KeyboardModifierFlags KeyboardModifierFlags::command{uint64_t{1} << 20};
inline constexpr KeyboardModifierFlags KeyboardModifierFlags::numericPad{uint64_t{1} << 21};
inline constexpr KeyboardModifierFlags KeyboardModifierFlags::help{uint64_t{1} << 22};
inline constexpr KeyboardModifierFlags KeyboardModifierFlags::function{uint64_t{1} << 23};

}  // namespace corvaline
