#pragma once

// Regular expressions with the platform's semantics, which are ICU's: pattern syntax, Unicode
// classes, case folding and the "$1" replacement syntax. Matches are reported as byte ranges into
// the UTF-8 input. Invalid input bytes match as U+FFFD.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::text {

// A half-open range of byte offsets into a UTF-8 text.
struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    std::size_t size() const { return end - begin; }
    std::string_view of(std::string_view text) const { return text.substr(begin, end - begin); }
    bool operator==(const ByteRange&) const = default;
};

struct RegexMatch {
    // groups[0] is the whole match; groups[n] is capture group n, absent when it took no part.
    std::vector<std::optional<ByteRange>> groups;

    ByteRange range() const { return groups.empty() || !groups.front() ? ByteRange{} : *groups.front(); }
    std::optional<ByteRange> group(std::size_t number) const;
    // The text of capture group `number` in `input` (the text that was searched).
    std::optional<std::string_view> groupText(std::string_view input, std::size_t number) const;
    bool operator==(const RegexMatch&) const = default;
};

struct RegexOptions {
    bool caseInsensitive = false;
    bool multiline = false;      // ^ and $ match at line boundaries
    bool dotMatchesAll = false;  // . matches line separators too
    bool operator==(const RegexOptions&) const = default;
};

// A compiled pattern. Copies share the compiled form, which is immutable, so a Regex may be
// used from several threads.
class Regex final {
public:
    // Absent when the pattern does not compile.
    static std::optional<Regex> make(std::string_view pattern, RegexOptions options = {});

    // A match that covers the whole input.
    std::optional<RegexMatch> fullMatch(std::string_view input) const;
    // The first match starting at or after byte `from` (which must be a scalar boundary; one
    // inside a sequence moves to the next boundary).
    std::optional<RegexMatch> search(std::string_view input, std::size_t from = 0) const;
    bool matchesAnywhere(std::string_view input) const { return search(input).has_value(); }
    std::vector<RegexMatch> allMatches(std::string_view input) const;
    // Replaces every match with `replacement`, in which "$n" is capture group n and "\" escapes.
    // Absent when the replacement is malformed (for example a reference to a missing group).
    std::optional<std::string> replacingAll(std::string_view input, std::string_view replacement) const;

    const std::string& pattern() const;
    RegexOptions options() const;

    struct Compiled;

private:
    explicit Regex(std::shared_ptr<const Compiled> compiled);
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace corvaline::text
