#include "Platform/Core/SharedText.h"

#include "Platform/Core/UnicodeText.h"

#include <ostream>
#include <utility>

namespace corvaline {

namespace {

// Whether the UTF-16 length of `front` followed by `back` is the sum of theirs: it is unless
// `back` opens with continuation bytes that could complete a sequence left open at `front`'s end.
bool countsAdd(std::string_view back) {
    return back.empty() || (static_cast<unsigned char>(back.front()) & 0xC0) != 0x80;
}

}  // namespace

// The buffer is created changeable and only ever changed while its one holder owns it alone.
SharedText::SharedText(std::string text) : text_(std::make_shared<Buffer>(std::move(text))) {}

SharedText SharedText::reusing(SharedText& recent, std::string text) {
    if (recent.view() != text) recent = SharedText(std::move(text));
    return recent;
}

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

SharedText::size_type SharedText::utf16Length() const {
    if (!text_) return 0;
    size_type units = text_->utf16Units.load(std::memory_order_relaxed);
    if (units == unknownLength) {
        units = text::utf16Length(text_->text);
        text_->utf16Units.store(units, std::memory_order_relaxed);
    }
    return units;
}

SharedText::Buffer& SharedText::ownBuffer(size_type extra) {
    if (text_ && text_.use_count() == 1) {
        // Pairs with the release of the last other holder, whose reads must come before our writes.
        std::atomic_thread_fence(std::memory_order_acquire);
        return const_cast<Buffer&>(*text_);
    }
    std::string copy;
    copy.reserve(size() + extra);
    copy.append(str());
    auto own = std::make_shared<Buffer>(std::move(copy));
    if (text_) own->utf16Units.store(text_->utf16Units.load(std::memory_order_relaxed), std::memory_order_relaxed);
    Buffer& result = *own;
    text_ = std::move(own);
    return result;
}

SharedText& SharedText::operator+=(std::string_view text) {
    if (text.empty()) return *this;
    Buffer& buffer = ownBuffer(text.size());
    const size_type units = buffer.utf16Units.load(std::memory_order_relaxed);
    buffer.text.append(text);
    buffer.utf16Units.store(units != unknownLength && countsAdd(text) ? units + text::utf16Length(text) : unknownLength,
                            std::memory_order_relaxed);
    return *this;
}

SharedText& SharedText::operator+=(char character) {
    return *this += std::string_view(&character, 1);
}

std::string SharedText::release() && {
    if (!text_) return {};
    std::string released = text_.use_count() == 1 ? std::move(ownBuffer().text) : std::string(text_->text);
    text_.reset();
    return released;
}

std::ostream& operator<<(std::ostream& stream, const SharedText& text) { return stream << text.view(); }

}  // namespace corvaline
