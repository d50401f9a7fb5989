#include "AutoComplete/Session/AutocompleteUTF8Text.h"

#include <algorithm>
#include <array>

#include "Platform/Core/UnicodeText.h"

namespace corvaline::AutocompleteUTF8Text {

bool hasPrefix(std::string_view prefix, std::string_view text) {
    // Texts sharing one buffer need no comparison.
    return text.size() >= prefix.size() && (text.data() == prefix.data() || text.compare(0, prefix.size(), prefix) == 0);
}

bool hasSuffix(std::string_view suffix, std::string_view text) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isConcatenation(std::string_view text, std::string_view front, std::string_view back) {
    return text.size() == front.size() + back.size() && hasPrefix(front, text) && text.substr(front.size()) == back;
}

namespace {

// Concatenations found to hold, newest first. Holding the texts keeps their buffers alive, so a
// remembered buffer is never another text's reused memory.
struct KnownConcatenation {
    SharedText text;
    SharedText front;
    std::string back;
};
constexpr std::size_t knownConcatenationCount = 4;
// The longest extension remembered by a prefix check: the characters of a keystroke or a Tab.
constexpr std::size_t knownExtensionLimit = 64;
thread_local std::array<std::optional<KnownConcatenation>, knownConcatenationCount> knownConcatenations;

bool sameBuffer(const SharedText& a, const SharedText& b) { return a.sharesBufferWith(b); }

void remember(const SharedText& text, const SharedText& front, std::string_view back) {
    // Texts this short cost less to compare than to remember.
    if (text.size() < 256) return;
    std::move_backward(knownConcatenations.begin(), knownConcatenations.end() - 1, knownConcatenations.end());
    knownConcatenations.front() = KnownConcatenation{.text = text, .front = front, .back = std::string(back)};
}

}  // namespace

SharedText concatenation(const SharedText& front, std::string_view back) {
    std::string joined;
    joined.reserve(front.size() + back.size());
    joined.append(front.view()).append(back);
    SharedText text(std::move(joined));
    remember(text, front, back);
    return text;
}

bool sharedTextIsConcatenation(const SharedText& text, const SharedText& front, std::string_view back) {
    if (text.size() != front.size() + back.size()) return false;
    for (const std::optional<KnownConcatenation>& known : knownConcatenations) {
        if (known && sameBuffer(known->text, text) && sameBuffer(known->front, front) && known->back == back) return true;
    }
    if (text.knownToBeginWith(front)) return text.view().substr(front.size()) == back;
    if (!isConcatenation(text.view(), front.view(), back)) return false;
    remember(text, front, back);
    return true;
}

bool sharedTextHasPrefix(const SharedText& prefix, const SharedText& text) {
    if (text.size() < prefix.size()) return false;
    for (const std::optional<KnownConcatenation>& known : knownConcatenations) {
        if (known && sameBuffer(known->text, text) && sameBuffer(known->front, prefix)) return true;
    }
    if (text.knownToBeginWith(prefix)) return true;
    if (!hasPrefix(prefix.view(), text.view())) return false;
    // A text found to be another with a few characters after it is remembered as their
    // concatenation, so that the checks of the same extension that follow need not read it again.
    if (text.size() - prefix.size() <= knownExtensionLimit) remember(text, prefix, text.view().substr(prefix.size()));
    return true;
}

std::optional<std::string> droppingPrefix(std::string_view prefix, std::string_view text) {
    if (!hasPrefix(prefix, text)) return std::nullopt;
    return std::string(text.substr(prefix.size()));
}

std::optional<std::string> droppingSuffix(std::string_view suffix, std::string_view text) {
    if (!hasSuffix(suffix, text)) return std::nullopt;
    return std::string(text.substr(0, text.size() - suffix.size()));
}

std::optional<Insertion> insertion(std::string_view previous, std::string_view next) {
    if (next.size() <= previous.size()) return std::nullopt;
    const auto mismatch = std::mismatch(previous.begin(), previous.end(), next.begin());
    auto common = static_cast<std::size_t>(mismatch.first - previous.begin());
    while (common > 0 && !text::isValidUTF8(next.substr(0, common))) --common;
    const std::size_t end = common + (next.size() - previous.size());
    if (previous.substr(common) != next.substr(end)) return std::nullopt;
    const std::string_view inserted = next.substr(common, end - common);
    if (inserted.empty() || !text::isValidUTF8(inserted)) return std::nullopt;
    return Insertion{.utf8Offset = static_cast<int64_t>(common), .text = std::string(inserted)};
}

std::optional<std::string> inserting(std::string_view text, int64_t utf8Offset, std::string_view base) {
    if (utf8Offset < 0 || static_cast<uint64_t>(utf8Offset) > base.size()) return std::nullopt;
    const auto offset = static_cast<std::size_t>(utf8Offset);
    const std::string_view head = base.substr(0, offset);
    const std::string_view tail = base.substr(offset);
    if (!text::isValidUTF8(head) || !text::isValidUTF8(tail)) return std::nullopt;
    std::string result;
    result.reserve(base.size() + text.size());
    result.append(head).append(text).append(tail);
    return result;
}

bool rangeIsWithin(int64_t offset, int64_t length, std::size_t size) {
    if (offset < 0 || length < 0) return false;
    const auto unsignedOffset = static_cast<uint64_t>(offset);
    const auto unsignedLength = static_cast<uint64_t>(length);
    return unsignedOffset <= size && unsignedLength <= size - unsignedOffset;
}

Key Key::from(SharedText text) {
    SharedText bytes = text;
    return Key{.text = std::move(text), .bytes = std::move(bytes)};
}

}  // namespace corvaline::AutocompleteUTF8Text

std::size_t std::hash<corvaline::AutocompleteUTF8Text::Key>::operator()(
    const corvaline::AutocompleteUTF8Text::Key& key) const noexcept {
    // The byte count first, then every byte in order.
    std::size_t seed = std::hash<std::size_t>{}(key.bytes.size());
    for (const char character : key.bytes) {
        const auto byte = static_cast<uint8_t>(character);
        seed ^= std::hash<uint8_t>{}(byte) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}
