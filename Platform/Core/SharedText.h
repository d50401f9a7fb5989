#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace corvaline {

// An immutable UTF-8 text whose copies share one buffer: copying it copies a pointer, so a
// draft can travel through many records without being copied byte by byte. It reads like a
// `const std::string` through its view (it converts to one; `std::string(text)` copies it) and is
// built implicitly from what a string is built from. A text is its buffer's first `size()` bytes:
// a buffer has room past its texts and only ever grows at its end, so appending to the text
// that reaches furthest into its buffer writes in place, and every other holder still reads the
// bytes it had. Other changes give the holder a buffer of its own first. Safe to share across
// threads; one value must not be changed by two at once.
// The buffer keeps a UTF-16 length once asked, so a draft is counted once however many holders
// ask, and a text a few bytes from a counted one is counted by those bytes. A text built by
// appending to a shared one also knows that it begins with that one's bytes, so asking whether a
// draft extends the draft it was typed after reads neither of them.
class SharedText final {
public:
    using size_type = std::size_t;
    using const_iterator = const char*;
    using value_type = char;
    static constexpr size_type npos = std::string::npos;

    SharedText() noexcept = default;
    SharedText(std::string text);
    SharedText(std::string_view text) : SharedText(std::string(text)) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}
    SharedText(const SharedText&) noexcept = default;
    SharedText& operator=(const SharedText&) noexcept = default;
    // The moved-from text is empty.
    SharedText(SharedText&& other) noexcept
        : buffer_(std::move(other.buffer_)), data_(std::exchange(other.data_, "")), size_(std::exchange(other.size_, 0)) {}
    SharedText& operator=(SharedText&& other) noexcept {
        buffer_ = std::move(other.buffer_);
        data_ = std::exchange(other.data_, "");
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    ~SharedText() = default;

    operator std::string_view() const noexcept { return view(); }
    std::string_view view() const noexcept { return {data_, size_}; }

    // `text` in `recent`'s buffer when the bytes are the same, else in a buffer of its own that
    // becomes `recent`: a field read again unchanged costs one comparison instead of a buffer and
    // its count, and the two reads' texts then compare by identity. A read that extends `recent`
    // is appended to it, in place when it can be.
    static SharedText reusing(SharedText& recent, std::string text);
    // A text the next read on this thread is likely to find (what an edit is expected to leave):
    // `reusing` takes its buffer too when the bytes are the same.
    static void expect(const SharedText& text);

    // Whether both share one buffer; equal texts need not, and texts of one buffer need not be equal.
    bool sharesBufferWith(const SharedText& other) const noexcept { return buffer_ == other.buffer_ && buffer_; }
    // Whether this text is known, without reading either, to begin with all of `prefix`: one
    // buffer, or this one made by appending to `prefix`'s (or to one made from it so). False says
    // only that it is not known.
    bool knownToBeginWith(const SharedText& prefix) const noexcept;
    // Whether this text begins with `prefix`, from what is known when it can, else byte by byte.
    bool beginsWith(const SharedText& prefix) const noexcept;

    size_type size() const noexcept { return size_; }
    // UTF-16 units, as text::utf16Length counts them: the first ask counts, the buffer keeps it.
    size_type utf16Length() const;
    size_type length() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // Not terminated: the byte past the text may be another holder's.
    const char* data() const noexcept { return data_; }
    const_iterator begin() const noexcept { return data_; }
    const_iterator end() const noexcept { return data_ + size_; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    char operator[](size_type index) const { return data_[index]; }
    char at(size_type index) const;
    char front() const { return data_[0]; }
    char back() const { return data_[size_ - 1]; }

    std::string substr(size_type position = 0, size_type count = npos) const {
        return std::string(view().substr(position, count));
    }
    size_type find(std::string_view text, size_type position = 0) const noexcept { return view().find(text, position); }
    size_type find(char character, size_type position = 0) const noexcept { return view().find(character, position); }
    size_type rfind(std::string_view text, size_type position = npos) const noexcept { return view().rfind(text, position); }
    size_type rfind(char character, size_type position = npos) const noexcept { return view().rfind(character, position); }
    size_type find_first_of(std::string_view characters, size_type position = 0) const noexcept {
        return view().find_first_of(characters, position);
    }
    size_type find_last_of(std::string_view characters, size_type position = npos) const noexcept {
        return view().find_last_of(characters, position);
    }
    size_type find_first_not_of(std::string_view characters, size_type position = 0) const noexcept {
        return view().find_first_not_of(characters, position);
    }
    size_type find_last_not_of(std::string_view characters, size_type position = npos) const noexcept {
        return view().find_last_not_of(characters, position);
    }
    bool starts_with(std::string_view text) const noexcept { return view().starts_with(text); }
    bool starts_with(char character) const noexcept { return view().starts_with(character); }
    bool ends_with(std::string_view text) const noexcept { return view().ends_with(text); }
    bool ends_with(char character) const noexcept { return view().ends_with(character); }
    bool contains(std::string_view text) const noexcept { return view().find(text) != npos; }
    bool contains(char character) const noexcept { return view().find(character) != npos; }
    int compare(std::string_view text) const noexcept { return view().compare(text); }

    // Changes, each on the holder's own bytes.
    SharedText& operator+=(std::string_view text);
    SharedText& operator+=(char character);
    SharedText& append(std::string_view text) { return *this += text; }
    void push_back(char character) { *this += character; }
    void clear() noexcept { *this = SharedText(); }
    // The text as a string the holder may change; the buffer is moved out when no one else holds it.
    std::string release() &&;

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        if (a.size_ != b.size_) return false;
        if (a.buffer_ == b.buffer_) return true;
        // Long texts of one lineage (a read that took a projection's buffer, a draft and the one it
        // was typed after) are equal by what is known of them; short ones are cheaper to read.
        if (a.size_ >= knownLineageMinimum && (a.knownToBeginWith(b) || b.knownToBeginWith(a))) return true;
        return a.view() == b.view();
    }
    template <class Text>
        requires(std::convertible_to<const Text&, std::string_view> && !std::same_as<Text, SharedText>)
    friend bool operator==(const SharedText& a, const Text& b) noexcept {
        return a.view() == std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
        if (a.buffer_ == b.buffer_) return a.size_ <=> b.size_;
        return a.view() <=> b.view();
    }
    template <class Text>
        requires(std::convertible_to<const Text&, std::string_view> && !std::same_as<Text, SharedText>)
    friend std::strong_ordering operator<=>(const SharedText& a, const Text& b) noexcept {
        return a.view() <=> std::string_view(b);
    }

    friend std::string operator+(const SharedText& a, const SharedText& b) { return join(a, b); }
    template <class Text>
        requires(std::convertible_to<const Text&, std::string_view> && !std::same_as<Text, SharedText>)
    friend std::string operator+(const SharedText& a, const Text& b) {
        return join(a, std::string_view(b));
    }
    template <class Text>
        requires(std::convertible_to<const Text&, std::string_view> && !std::same_as<Text, SharedText>)
    friend std::string operator+(const Text& a, const SharedText& b) {
        return join(std::string_view(a), b);
    }
    friend std::string operator+(const SharedText& a, char b) { return join(a, std::string_view(&b, 1)); }
    friend std::string operator+(char a, const SharedText& b) { return join(std::string_view(&a, 1), b); }

    friend std::ostream& operator<<(std::ostream& stream, const SharedText& text);

private:
    static constexpr size_type knownLineageMinimum = 256;
    struct Buffer;

    static std::string join(std::string_view a, std::string_view b);
    // Whether `text` could be written in the buffer's room after this text, and was.
    bool appendInPlace(std::string_view text);
    // This text followed by `text`, copied into a new buffer with room to grow.
    void appendCopying(std::string_view text);

    std::shared_ptr<Buffer> buffer_;
    // The buffer's bytes, which never move while it is shared, and how many of them are this text.
    const char* data_ = "";
    size_type size_ = 0;
};

}  // namespace corvaline

template <>
struct std::hash<corvaline::SharedText> {
    std::size_t operator()(const corvaline::SharedText& text) const noexcept {
        return std::hash<std::string_view>()(text.view());
    }
};
