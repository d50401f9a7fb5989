#include "Platform/Core/SharedText.h"

#include <atomic>
#include <ostream>
#include <utility>

namespace corvaline {

// The buffer is created changeable and only ever changed while its one holder owns it alone.
SharedText::SharedText(std::string text) : text_(std::make_shared<std::string>(std::move(text))) {}

const std::string& SharedText::emptyString() noexcept {
    static const std::string empty;
    return empty;
}

std::string SharedText::join(std::string_view a, std::string_view b) {
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined.append(a);
    joined.append(b);
    return joined;
}

std::string& SharedText::ownString() {
    if (text_ && text_.use_count() == 1) {
        // Pairs with the release of the last other holder, whose reads must come before our writes.
        std::atomic_thread_fence(std::memory_order_acquire);
        return const_cast<std::string&>(*text_);
    }
    auto own = std::make_shared<std::string>(str());
    std::string& result = *own;
    text_ = std::move(own);
    return result;
}

SharedText& SharedText::operator+=(std::string_view text) {
    if (text.empty()) return *this;
    ownString().append(text);
    return *this;
}

SharedText& SharedText::operator+=(char character) {
    ownString().push_back(character);
    return *this;
}

std::string SharedText::release() && {
    if (!text_) return {};
    std::string released = text_.use_count() == 1 ? std::move(ownString()) : std::string(*text_);
    text_.reset();
    return released;
}

std::ostream& operator<<(std::ostream& stream, const SharedText& text) { return stream << text.view(); }

}  // namespace corvaline
