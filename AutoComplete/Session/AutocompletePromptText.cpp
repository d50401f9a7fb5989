#include "AutoComplete/Session/AutocompletePromptText.h"

#include <algorithm>

#include "AutoComplete/Session/AutocompleteUTF8Text.h"

namespace corvaline {

namespace {

bool sameBuffer(const SharedText& a, const SharedText& b) { return a.sharesBufferWith(b) || (a.empty() && b.empty()); }

// Whether two texts, each given in two parts, have the same bytes.
bool equalParts(std::array<std::string_view, 2> a, std::array<std::string_view, 2> b) {
    if (a[0].size() + a[1].size() != b[0].size() + b[1].size()) return false;
    std::size_t ia = 0;
    std::size_t ib = 0;
    while (ia < 2 && ib < 2) {
        if (a[ia].empty()) {
            ++ia;
            continue;
        }
        if (b[ib].empty()) {
            ++ib;
            continue;
        }
        const std::size_t count = std::min(a[ia].size(), b[ib].size());
        if (a[ia].data() != b[ib].data() && a[ia].compare(0, count, b[ib].substr(0, count)) != 0) return false;
        a[ia].remove_prefix(count);
        b[ib].remove_prefix(count);
    }
    return true;
}

}  // namespace

AutocompletePromptText AutocompletePromptText::joining(SharedText front, SharedText back) {
    AutocompletePromptText text;
    if (front.empty()) {
        text.front_ = std::move(back);
    } else {
        text.front_ = std::move(front);
        text.back_ = std::move(back);
    }
    return text;
}

AutocompletePromptText AutocompletePromptText::joining(SharedText front, SharedText back, SharedText joined) {
    AutocompletePromptText text = joining(std::move(front), std::move(back));
    if (!text.back_.empty()) text.joined_ = std::move(joined);
    return text;
}

const SharedText& AutocompletePromptText::text() const {
    if (back_.empty()) return front_;
    if (!joined_) joined_ = SharedText(front_ + back_);
    return *joined_;
}

std::optional<std::array<std::string_view, 2>> AutocompletePromptText::partsAfter(const AutocompletePromptText& prefix) const {
    if (prefix.size() > size()) return std::nullopt;
    bool begins = false;
    if (sameBuffer(front_, prefix.front_)) {
        // The usual case: one prompt prefix, and a user draft that grew.
        begins = AutocompleteUTF8Text::hasPrefix(prefix.back_, back_);
    } else {
        const std::size_t count = prefix.size();
        const std::string_view front = front_.view().substr(0, count);
        const std::string_view back = back_.view().substr(0, count - front.size());
        begins = equalParts(prefix.parts(), {front, back});
    }
    if (!begins) return std::nullopt;
    const std::size_t offset = prefix.size();
    if (offset >= front_.size()) return std::array<std::string_view, 2>{back_.view().substr(offset - front_.size()), {}};
    return std::array<std::string_view, 2>{front_.view().substr(offset), back_.view()};
}

bool AutocompletePromptText::partsBeginWith(std::array<std::string_view, 2> parts, std::string_view prefix) {
    if (parts[0].size() + parts[1].size() < prefix.size()) return false;
    const std::string_view front = parts[0].substr(0, prefix.size());
    return prefix.starts_with(front) && parts[1].starts_with(prefix.substr(front.size()));
}

AutocompletePromptText AutocompletePromptText::appending(std::string_view text) const {
    if (text.empty()) return *this;
    if (back_.empty()) return joining(front_, SharedText(text));
    // The back is the shorter part when the front is a whole document; copying it keeps the front.
    return joining(front_, SharedText(back_ + text));
}

bool operator==(const AutocompletePromptText& a, const AutocompletePromptText& b) {
    if (sameBuffer(a.front_, b.front_) && sameBuffer(a.back_, b.back_)) return true;
    return equalParts(a.parts(), b.parts());
}

bool AutocompletePromptText::equals(std::string_view text) const { return equalParts(parts(), {text, {}}); }

}  // namespace corvaline
