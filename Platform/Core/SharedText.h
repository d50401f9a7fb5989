#pragma once

#include <atomic>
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
// `const std::string` (it converts to one and to a view) and is built implicitly from what a
// string is built from. Changing it gives the holder its own buffer first, so no other copy
// ever sees the change. Safe to share across threads; one value must not be changed by two at once.
// The buffer keeps its UTF-16 length once asked, so a draft is counted once however many holders
// ask, and a text built by appending to a counted one is counted by what was appended.
class SharedText final {
public:
    using size_type = std::string::size_type;
    using const_iterator = std::string::const_iterator;
    using value_type = char;
    static constexpr size_type npos = std::string::npos;

    SharedText() noexcept = default;
    SharedText(std::string text);
    SharedText(std::string_view text) : SharedText(std::string(text)) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}

    const std::string& str() const noexcept { return text_ ? text_->text : emptyString(); }
    operator const std::string&() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }
    std::string_view view() const noexcept { return str(); }

    // `text` in `recent`'s buffer when the bytes are the same, else in a buffer of its own that
    // becomes `recent`: a field read again unchanged costs one comparison instead of a buffer and
    // its count, and the two reads' texts then compare by identity.
    static SharedText reusing(SharedText& recent, std::string text);

    // Whether both share one buffer; equal texts need not.
    bool sharesBufferWith(const SharedText& other) const noexcept { return text_ == other.text_ && text_; }

    size_type size() const noexcept { return str().size(); }
    // UTF-16 units, as text::utf16Length counts them: the first ask counts, the buffer keeps it.
    size_type utf16Length() const;
    size_type length() const noexcept { return str().size(); }
    bool empty() const noexcept { return !text_ || text_->text.empty(); }
    const char* data() const noexcept { return str().data(); }
    const char* c_str() const noexcept { return str().c_str(); }
    const_iterator begin() const noexcept { return str().begin(); }
    const_iterator end() const noexcept { return str().end(); }
    const_iterator cbegin() const noexcept { return str().cbegin(); }
    const_iterator cend() const noexcept { return str().cend(); }
    char operator[](size_type index) const { return str()[index]; }
    char at(size_type index) const { return str().at(index); }
    char front() const { return str().front(); }
    char back() const { return str().back(); }

    std::string substr(size_type position = 0, size_type count = npos) const { return str().substr(position, count); }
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

    // Changes, each on the holder's own buffer.
    SharedText& operator+=(std::string_view text);
    SharedText& operator+=(char character);
    SharedText& append(std::string_view text) { return *this += text; }
    void push_back(char character) { *this += character; }
    void clear() noexcept { text_.reset(); }
    // The text as a string the holder may change; the buffer is moved out when no one else holds it.
    std::string release() &&;

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.text_ == b.text_ || a.view() == b.view();
    }
    template <class Text>
        requires(std::convertible_to<const Text&, std::string_view> && !std::same_as<Text, SharedText>)
    friend bool operator==(const SharedText& a, const Text& b) noexcept {
        return a.view() == std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
        if (a.text_ == b.text_) return std::strong_ordering::equal;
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
    static constexpr size_type unknownLength = npos;
    struct Buffer {
        explicit Buffer(std::string bytes) : text(std::move(bytes)) {}
        std::string text;
        // Written by whoever counts first; every count of the same bytes is the same.
        mutable std::atomic<size_type> utf16Units{unknownLength};
    };

    static const std::string& emptyString() noexcept;
    static std::string join(std::string_view a, std::string_view b);
    // The holder's own buffer, with room for `extra` more bytes when it must be copied first.
    Buffer& ownBuffer(size_type extra = 0);

    std::shared_ptr<const Buffer> text_;
};

}  // namespace corvaline

template <>
struct std::hash<corvaline::SharedText> {
    std::size_t operator()(const corvaline::SharedText& text) const noexcept {
        return std::hash<std::string_view>()(text.view());
    }
};
