#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Core/SharedText.h"

namespace corvaline {

// A prompt held as two parts, a front and the back that follows it, joined into one text only
// when read as one. A keystroke changes the user draft behind the prompt's prefix; the prompt it
// gives is not rebuilt until someone reads it whole. Equality compares the joined bytes without
// joining them. A text built from one string is its front alone.
class AutocompletePromptText final {
public:
    AutocompletePromptText() = default;
    AutocompletePromptText(SharedText text) : front_(std::move(text)) {}
    AutocompletePromptText(std::string text) : front_(std::move(text)) {}
    AutocompletePromptText(std::string_view text) : front_(text) {}
    AutocompletePromptText(const char* text) : front_(text) {}
    static AutocompletePromptText joining(SharedText front, SharedText back);
    // The parts with their joined text already at hand; `joined` must be `front` followed by `back`.
    static AutocompletePromptText joining(SharedText front, SharedText back, SharedText joined);

    // The joined text, built on first use and kept by this value and the copies made after.
    const SharedText& text() const;
    std::size_t size() const { return front_.size() + back_.size(); }
    bool empty() const { return front_.empty() && back_.empty(); }
    std::array<std::string_view, 2> parts() const { return {front_.view(), back_.view()}; }
    const SharedText& front() const { return front_; }
    const SharedText& back() const { return back_; }

    // The bytes after `prefix`, as parts, when this text begins with it.
    std::optional<std::array<std::string_view, 2>> partsAfter(const AutocompletePromptText& prefix) const;
    // Whether text given as parts begins with `prefix`.
    static bool partsBeginWith(std::array<std::string_view, 2> parts, std::string_view prefix);

    // `this` followed by `text`, sharing this text's parts where it can.
    AutocompletePromptText appending(std::string_view text) const;

    friend bool operator==(const AutocompletePromptText& a, const AutocompletePromptText& b);
    template <class Text>
        requires(std::convertible_to<const Text&, std::string_view> && !std::same_as<Text, AutocompletePromptText>)
    friend bool operator==(const AutocompletePromptText& a, const Text& b) {
        return a.equals(std::string_view(b));
    }

private:
    bool equals(std::string_view text) const;

    SharedText front_;
    SharedText back_;
    mutable std::optional<SharedText> joined_;
};

}  // namespace corvaline
