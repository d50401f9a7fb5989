#include "Platform/Core/SharedText.h"

#include "Platform/Core/Concurrency/Locked.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

namespace corvaline {

namespace {

// Whether the UTF-16 length of `front` followed by `back` is the sum of theirs: it is unless
// `back` opens with continuation bytes that could complete a sequence left open at `front`'s end.
bool countsAdd(std::string_view back) {
    return back.empty() || (static_cast<unsigned char>(back.front()) & 0xC0) != 0x80;
}

}  // namespace

struct SharedText::Buffer {
    explicit Buffer(std::string bytes) : storage(std::move(bytes)), used(storage.size()) {}

    // Never resized once made, so its bytes stay where they are; those past `used` are room that
    // no text holds yet.
    std::string storage;
    // How many bytes some text holds. Only grows, and a holder writes its bytes after claiming
    // them, so the bytes below it never change while the buffer lives.
    std::atomic<size_type> used;

    struct Count {
        size_type bytes = npos;
        size_type units = 0;
    };
    // The UTF-16 units of the buffer's first `bytes` bytes, for the text last counted.
    Locked<Count> counted;

    // The buffer this one was copied from, and how many of its bytes begin this one. Both are set
    // before the buffer is shared and never change. Held weakly: the tie says which buffer it was
    // (a control block is not reused while it is watched) without keeping a chain of old drafts
    // alive.
    std::weak_ptr<const Buffer> origin;
    size_type originSize = 0;
};

SharedText::SharedText(std::string text) {
    if (text.empty()) return;
    buffer_ = std::make_shared<Buffer>(std::move(text));
    data_ = buffer_->storage.data();
    size_ = buffer_->storage.size();
}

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
    // A field typed into without an expectation (or against it) mostly grows at its end.
    if (recent.size() >= knownLineageMinimum && text.size() > recent.size() && text.starts_with(recent.view()) &&
        recent.appendInPlace(std::string_view(text).substr(recent.size()))) {
        return recent;
    }
    recent = SharedText(std::move(text));
    return recent;
}

void SharedText::expect(const SharedText& text) { expectedText = text; }

bool SharedText::knownToBeginWith(const SharedText& prefix) const noexcept {
    if (prefix.size() > size()) return false;
    if (prefix.empty()) return true;
    if (buffer_ == prefix.buffer_) return true;
    const auto sameBuffer = [&](const std::weak_ptr<const Buffer>& buffer) {
        return !buffer.owner_before(prefix.buffer_) && !prefix.buffer_.owner_before(buffer);
    };
    // Each step reads only the fields a buffer never changes once shared.
    std::shared_ptr<const Buffer> current = buffer_;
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

char SharedText::at(size_type index) const {
    if (index >= size_) throw std::out_of_range("SharedText::at");
    return data_[index];
}

std::string SharedText::join(std::string_view a, std::string_view b) {
    std::string joined;
    joined.reserve(a.size() + b.size());
    joined.append(a);
    joined.append(b);
    return joined;
}

SharedText::size_type SharedText::utf16Length() const {
    if (!buffer_) return 0;
    const auto known = buffer_->counted.withLock([](const Buffer::Count& count) { return count; });
    if (known.bytes == size_) return known.units;
    size_type units = 0;
    // From the text the buffer counted last, by the bytes between the two, when those start a
    // sequence. Both texts' bytes are claimed, so they stay as they were counted.
    const size_type near = known.bytes == npos ? npos : std::min(known.bytes, size_);
    const std::string_view longer(data_, known.bytes == npos ? size_ : std::max(known.bytes, size_));
    if (near != npos && countsAdd(longer.substr(near))) {
        const size_type between = text::utf16Length(longer.substr(near));
        units = known.bytes < size_ ? known.units + between : known.units - between;
    } else {
        units = text::utf16Length(view());
    }
    buffer_->counted.withLock([&](Buffer::Count& count) { count = {.bytes = size_, .units = units}; });
    return units;
}

void SharedText::appendCopying(std::string_view text) {
    const size_type size = size_ + text.size();
    // Room for as much again, so a draft typed key by key is copied once per doubling.
    std::string storage;
    storage.reserve(std::max<size_type>(2 * size, 32));
    storage.append(view());
    storage.append(text);
    const size_type room = storage.capacity();
    storage.resize(room);
    auto own = std::make_shared<Buffer>(std::move(storage));
    own->used.store(size, std::memory_order_relaxed);
    if (buffer_) {
        own->origin = buffer_;
        own->originSize = size_;
        const auto known = buffer_->counted.withLock([](const Buffer::Count& count) { return count; });
        if (known.bytes == size_ && countsAdd(text)) {
            own->counted.withLock([&](Buffer::Count& count) {
                count = {.bytes = size, .units = known.units + text::utf16Length(text)};
            });
        }
    }
    buffer_ = std::move(own);
    data_ = buffer_->storage.data();
    size_ = size;
}

bool SharedText::appendInPlace(std::string_view text) {
    if (!buffer_ || buffer_->storage.size() - size_ < text.size()) return false;
    // This text reaches furthest into the buffer when no one has claimed bytes past it; the claim
    // is what lets its bytes be written where other holders may be reading theirs.
    size_type claimed = size_;
    if (!buffer_->used.compare_exchange_strong(claimed, size_ + text.size(), std::memory_order_acq_rel)) return false;
    std::memcpy(buffer_->storage.data() + size_, text.data(), text.size());
    size_ += text.size();
    return true;
}

SharedText& SharedText::operator+=(std::string_view text) {
    if (!text.empty() && !appendInPlace(text)) appendCopying(text);
    return *this;
}

SharedText& SharedText::operator+=(char character) {
    return *this += std::string_view(&character, 1);
}

std::string SharedText::release() && {
    if (!buffer_) return {};
    std::string released;
    if (buffer_.use_count() == 1) {
        // Pairs with the release of the last other holder, whose reads must come before our writes.
        std::atomic_thread_fence(std::memory_order_acquire);
        released = std::move(buffer_->storage);
        released.resize(size_);
    } else {
        released = std::string(view());
    }
    *this = SharedText();
    return released;
}

std::ostream& operator<<(std::ostream& stream, const SharedText& text) { return stream << text.view(); }

}  // namespace corvaline
