#include "Platform/Core/SharedText.h"

#include "Platform/Core/UnicodeText.h"

#include <algorithm>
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

namespace {

// A text of the same size as the read it is compared with is the likely match; one read is
// compared with at most two texts.
thread_local SharedText expectedText;

// How far back `knownToBeginWith` follows the buffers a text was copied from: the keys of a
// short burst of typing.
constexpr int originSteps = 8;

}  // namespace

SharedText SharedText::reusing(SharedText& recent, std::string text) {
    if (recent.view() == text) return recent;
    if (expectedText.size() == text.size() && !expectedText.empty() && expectedText.view() == text) {
        recent = expectedText;
        return recent;
    }
    recent = SharedText(std::move(text));
    return recent;
}

void SharedText::expect(const SharedText& text) { expectedText = text; }

bool SharedText::knownToBeginWith(const SharedText& prefix) const noexcept {
    if (prefix.size() > size()) return false;
    if (prefix.empty()) return true;
    if (text_ == prefix.text_) return true;
    const auto sameBuffer = [&](const std::weak_ptr<const Buffer>& buffer) {
        return !buffer.owner_before(prefix.text_) && !prefix.text_.owner_before(buffer);
    };
    // Each step reads only the fields a buffer never changes once shared.
    std::shared_ptr<const Buffer> current = text_;
    size_type common = size();
    for (int step = 0; step < originSteps && current && current->originSize > 0; ++step) {
        common = std::min(common, current->originSize);
        if (prefix.size() > common) return false;
        if (sameBuffer(current->origin)) return true;
        current = current->origin.lock();
    }
    return false;
}

bool SharedText::beginsWith(const SharedText& prefix) const noexcept {
    if (prefix.size() > size()) return false;
    return (prefix.size() >= knownLineageMinimum && knownToBeginWith(prefix)) || view().starts_with(prefix.view());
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
    if (text_) {
        own->utf16Units.store(text_->utf16Units.load(std::memory_order_relaxed), std::memory_order_relaxed);
        own->origin = text_;
        own->originSize = text_->text.size();
    }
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
