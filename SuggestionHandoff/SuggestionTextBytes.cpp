#include "SuggestionHandoff/SuggestionTextBytes.h"

#include "SuggestionHandoff/SuggestionStringEquality.h"

namespace corvaline::SuggestionTextBytes {

bool bytesEqual(std::string_view lhs, std::string_view rhs) noexcept {
    return lhs.size() == rhs.size() && (lhs.data() == rhs.data() || lhs == rhs);
}

bool equals(const std::optional<std::string>& lhs, const std::optional<std::string>& rhs) noexcept {
    if (lhs.has_value() != rhs.has_value()) {
        return false;
    }
    return !lhs.has_value() || bytesEqual(*lhs, *rhs);
}

bool equals(const std::vector<std::string>& lhs, const std::vector<std::string>& rhs) noexcept {
    if (lhs.size() != rhs.size()) {
        return false;
    }
    for (std::size_t index = 0; index < lhs.size(); ++index) {
        if (!bytesEqual(lhs[index], rhs[index])) {
            return false;
        }
    }
    return true;
}

// Two views into one shared buffer are compared by where they start before any byte is read.
bool hasPrefix(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && (text.data() == prefix.data() || text.substr(0, prefix.size()) == prefix);
}

bool hasSuffix(std::string_view text, std::string_view suffix) noexcept {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    return tail.data() == suffix.data() || tail == suffix;
}

std::optional<std::string> droppingPrefix(std::string_view prefix, std::string_view text) {
    if (!hasPrefix(text, prefix)) {
        return std::nullopt;
    }
    return wellFormedUTF8(text.substr(prefix.size()));
}

std::optional<std::string> droppingSharedPrefix(const SharedText& prefix, const SharedText& text) {
    if (!text.beginsWith(prefix)) return std::nullopt;
    return wellFormedUTF8(text.view().substr(prefix.size()));
}

std::optional<std::string> droppingSuffix(std::string_view suffix, std::string_view text) {
    if (!hasSuffix(text, suffix)) {
        return std::nullopt;
    }
    return wellFormedUTF8(text.substr(0, text.size() - suffix.size()));
}

int64_t count(std::string_view text) noexcept {
    return static_cast<int64_t>(text.size());
}

}  // namespace corvaline::SuggestionTextBytes
