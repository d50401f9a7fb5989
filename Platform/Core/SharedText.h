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
// ask, and a text built by appending to a counted one is counted by what was appended. A text
// built by appending to a shared one also knows that it begins with that one's bytes, so asking
// whether a draft extends the draft it was typed after reads neither of them.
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
    // A text the next read on this thread is likely to find (what an edit is expected to leave):
    // `reusing` takes its buffer too when the bytes are the same.
    static void expect(const SharedText& text);

    // Whether both share one buffer; equal texts need not.
    bool sharesBufferWith(const SharedText& other) const noexcept { return text_ == other.text_ && text_; }
    // Whether this text is known, without reading either, to begin with all of `prefix`: one
    // buffer, or this one made by appending to `prefix`'s (or to one made from it so) after
    // `prefix` held what it holds now. False says only that it is not known.
    bool knownToBeginWith(const SharedText& prefix) const noexcept;
    // Whether this text begins with `prefix`, from what is known when it can, else byte by byte.
    bool beginsWith(const SharedText& prefix) const noexcept;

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
        if (a.text_ == b.text_) return true;
        if (a.size() != b.size()) return false;
        // Long texts of one lineage (a read that took a projection's buffer, a draft and the one it
        // was typed after) are equal by what is known of them; short ones are cheaper to read.
        if (a.size() >= knownLineageMinimum && (a.knownToBeginWith(b) || b.knownToBeginWith(a))) return true;
        return a.view() == b.view();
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
    static constexpr size_type knownLineageMinimum = 256;
    struct Buffer {
        explicit Buffer(std::string bytes) : text(std::move(bytes)) {}
        std::string text;
        // Written by whoever counts first; every count of the same bytes is the same.
        mutable std::atomic<size_type> utf16Units{unknownLength};
        // The buffer this one was copied from, and how many of its bytes begin this one. Both
        // are set before the buffer is shared and never change; a buffer only ever grows at its
        // end, so those bytes stay the same in both for as long as both live. Held weakly: the
        // tie says which buffer it was (a control block is not reused while it is watched)
        // without keeping a chain of old drafts alive.
        std::weak_ptr<const Buffer> origin;
        size_type originSize = 0;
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
