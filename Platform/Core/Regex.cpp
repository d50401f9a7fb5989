#include "Platform/Core/Regex.h"

#include <unicode/regex.h>

#include "Platform/Core/Internal/ICUText.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline::text {

struct Regex::Compiled {
    std::string pattern;
    RegexOptions options;
    std::unique_ptr<icu::RegexPattern> icuPattern;
};

namespace {

// A matcher over one input. It holds the UTF-16 form the pattern runs on and maps ICU's UTF-16
// indices back to byte offsets of the input.
class Matching {
public:
    Matching(const icu::RegexPattern& pattern, std::string_view input)
        : mapped_(internal::toMappedUnicodeString(input)) {
        UErrorCode status = U_ZERO_ERROR;
        matcher_.reset(pattern.matcher(mapped_.units, status));
        if (U_FAILURE(status)) matcher_.reset();
    }

    bool ready() const { return matcher_ != nullptr; }
    icu::RegexMatcher& matcher() { return *matcher_; }
    const internal::MappedUTF16& mapped() const { return mapped_; }

    RegexMatch currentMatch() {
        RegexMatch match;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t groupCount = matcher_->groupCount();
        match.groups.reserve(static_cast<std::size_t>(groupCount) + 1);
        for (int32_t group = 0; group <= groupCount; ++group) {
            const int64_t start = matcher_->start64(group, status);
            const int64_t end = matcher_->end64(group, status);
            if (U_FAILURE(status) || start < 0 || end < 0) {
                match.groups.emplace_back(std::nullopt);
                status = U_ZERO_ERROR;
                continue;
            }
            match.groups.emplace_back(ByteRange{.begin = mapped_.utf8Offset(start), .end = mapped_.utf8Offset(end)});
        }
        return match;
    }

private:
    internal::MappedUTF16 mapped_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

}  // namespace

std::optional<ByteRange> RegexMatch::group(std::size_t number) const {
    if (number >= groups.size()) return std::nullopt;
    return groups[number];
}

std::optional<std::string_view> RegexMatch::groupText(std::string_view input, std::size_t number) const {
    const std::optional<ByteRange> range = group(number);
    if (!range || range->end > input.size()) return std::nullopt;
    return range->of(input);
}

std::optional<Regex> Regex::make(std::string_view pattern, RegexOptions options) {
    if (!isValidUTF8(pattern)) return std::nullopt;
    uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.multiline) flags |= UREGEX_MULTILINE;
    if (options.dotMatchesAll) flags |= UREGEX_DOTALL;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(internal::toUnicodeString(pattern), flags, parseError, status));
    if (U_FAILURE(status) || compiled == nullptr) return std::nullopt;
    return Regex(std::make_shared<const Compiled>(
        Compiled{.pattern = std::string(pattern), .options = options, .icuPattern = std::move(compiled)}));
}

Regex::Regex(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

const std::string& Regex::pattern() const { return compiled_->pattern; }
RegexOptions Regex::options() const { return compiled_->options; }

std::optional<RegexMatch> Regex::fullMatch(std::string_view input) const {
    Matching matching(*compiled_->icuPattern, input);
    if (!matching.ready()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!matching.matcher().matches(status) || U_FAILURE(status)) return std::nullopt;
    return matching.currentMatch();
}

std::optional<RegexMatch> Regex::search(std::string_view input, std::size_t from) const {
    if (from > input.size()) return std::nullopt;
    Matching matching(*compiled_->icuPattern, input);
    if (!matching.ready()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!matching.matcher().find(matching.mapped().unitIndexAtOrAfter(from), status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    return matching.currentMatch();
}

std::vector<RegexMatch> Regex::allMatches(std::string_view input) const {
    std::vector<RegexMatch> matches;
    Matching matching(*compiled_->icuPattern, input);
    if (!matching.ready()) return matches;
    UErrorCode status = U_ZERO_ERROR;
    while (matching.matcher().find(status) && U_SUCCESS(status)) matches.push_back(matching.currentMatch());
    return matches;
}

std::optional<std::string> Regex::replacingAll(std::string_view input, std::string_view replacement) const {
    if (!isValidUTF8(replacement)) return std::nullopt;
    Matching matching(*compiled_->icuPattern, input);
    if (!matching.ready()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString result = matching.matcher().replaceAll(internal::toUnicodeString(replacement), status);
    if (U_FAILURE(status)) return std::nullopt;
    return internal::toUTF8(result);
}

}  // namespace corvaline::text
