#pragma once

#include "Platform/Core/SharedText.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace corvaline {

// The one place that says when two pieces of user text are the same: drafts,
// suggestion text, accepted and injected text compare as UTF-8 bytes, never by
// Unicode canonical equivalence. The tests compare in place and never allocate.
namespace SuggestionTextBytes {

bool bytesEqual(std::string_view lhs, std::string_view rhs) noexcept;

// Texts of any string-like type (std::string, std::string_view, literals). A
// template so that std::string arguments never compete with the optional overload.
template <class L, class R>
    requires std::is_convertible_v<const L&, std::string_view> && std::is_convertible_v<const R&, std::string_view>
bool equals(const L& lhs, const R& rhs) noexcept {
    return bytesEqual(std::string_view(lhs), std::string_view(rhs));
}

// Both absent: equal; exactly one absent: unequal; otherwise byte equality.
bool equals(const std::optional<std::string>& lhs, const std::optional<std::string>& rhs) noexcept;
template <class L, class R>
    requires std::is_convertible_v<const L&, std::string_view> && std::is_convertible_v<const R&, std::string_view>
bool equals(const std::optional<L>& lhs, const std::optional<R>& rhs) noexcept {
    if (lhs.has_value() != rhs.has_value()) return false;
    return !lhs || bytesEqual(std::string_view(*lhs), std::string_view(*rhs));
}

// Same length and byte-equal element by element.
bool equals(const std::vector<std::string>& lhs, const std::vector<std::string>& rhs) noexcept;

bool hasPrefix(std::string_view text, std::string_view prefix) noexcept;
bool hasSuffix(std::string_view text, std::string_view suffix) noexcept;

// The prefix or suffix comes first here, the text second. The result is absent
// when the text does not begin (end) with it.
std::optional<std::string> droppingPrefix(std::string_view prefix, std::string_view text);
// The same for two shared texts, which are not compared when the text is known to begin with the
// prefix (one buffer, or one made by appending to the other's). Only for two of them: any other
// pair keeps the views above, and no string is copied into a shared text to call it.
std::optional<std::string> droppingSharedPrefix(const SharedText& prefix, const SharedText& text);
template <std::same_as<SharedText> P, std::same_as<SharedText> T>
std::optional<std::string> droppingPrefix(const P& prefix, const T& text) {
    return droppingSharedPrefix(prefix, text);
}
std::optional<std::string> droppingSuffix(std::string_view suffix, std::string_view text);

// Byte length of the UTF-8 text.
int64_t count(std::string_view text) noexcept;

}  // namespace SuggestionTextBytes

}  // namespace corvaline
