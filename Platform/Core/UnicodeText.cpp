#include "Platform/Core/UnicodeText.h"
#include "Platform/Core/UnicodeTextWalks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include "Platform/Core/Internal/ICUText.h"

namespace corvaline::text {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

bool isSurrogate(char32_t scalar) { return scalar >= 0xD800 && scalar <= 0xDFFF; }

std::size_t utf16Units(char32_t scalar) { return scalar > 0xFFFF ? 2 : 1; }

[[noreturn]] void missingICUService(const char* what, UErrorCode status) {
    std::fprintf(stderr, "corvaline: ICU %s unavailable: %s\n", what, u_errorName(status));
    std::abort();
}

const icu::Normalizer2& normalizer(bool composed) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance =
        composed ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || instance == nullptr) missingICUService("normalizer", status);
    return *instance;
}

std::string normalized(std::string_view text, bool composed) {
    // ASCII is its own composed and decomposed form.
    if (isASCII(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = normalizer(composed).normalize(internal::toUnicodeString(text), status);
    if (U_FAILURE(status)) missingICUService("normalization", status);
    return internal::toUTF8(result);
}

// Creating a character break iterator loads its rules, so each thread keeps one.
icu::BreakIterator& characterBreakIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || created == nullptr) missingICUService("character break iterator", status);
        return created;
    }();
    return *iterator;
}

template <class Predicate>
std::string_view trimming(std::string_view text, Predicate trimmed) {
    // Only the trimmed ends are read: forward from the front, and backward from the end one
    // stretch at a time. Decoding never lets a sequence take in a byte that is not a
    // continuation byte, so each such byte starts a scalar (or an invalid subpart) exactly as
    // decoding from the start would find it.
    std::size_t begin = 0;
    while (begin < text.size()) {
        const DecodedScalar decoded = decodeScalar(text, begin);
        if (!trimmed(decoded.scalar)) break;
        begin += decoded.length;
    }
    if (begin == text.size()) return text.substr(text.size());
    std::size_t end = text.size();
    for (;;) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::optional<std::size_t> keptEnd;
        for (std::size_t offset = start; offset < end;) {
            const DecodedScalar decoded = decodeScalar(text, offset);
            offset += decoded.length;
            if (!trimmed(decoded.scalar)) keptEnd = offset;
        }
        if (keptEnd) return text.substr(begin, *keptEnd - begin);
        end = start;
    }
}

template <class Mapping>
std::string caseMapped(std::string_view text, char (*asciiMapping)(char), Mapping mapping) {
    if (isASCII(text)) {
        std::string result(text);
        std::transform(result.begin(), result.end(), result.begin(), asciiMapping);
        return result;
    }
    icu::UnicodeString units = internal::toUnicodeString(text);
    mapping(units);
    return internal::toUTF8(units);
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// MARK: UTF-8 scalars

DecodedScalar decodeScalar(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return {replacementCharacter, 0, false};
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + offset;
    const std::size_t available = text.size() - offset;
    const unsigned lead = bytes[0];
    if (lead < 0x80) return {lead, 1, true};

    // The second byte's range excludes overlong forms, surrogates and values above U+10FFFF, so
    // that each of those fails at its first offending byte: the maximal subpart rule.
    std::size_t continuationCount = 0;
    char32_t scalar = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuationCount = 1;
        scalar = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuationCount = 2;
        scalar = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuationCount = 3;
        scalar = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {replacementCharacter, 1, false};
    }
    for (std::size_t index = 1; index <= continuationCount; ++index) {
        if (index >= available || bytes[index] < low || bytes[index] > high) {
            return {replacementCharacter, index, false};
        }
        scalar = (scalar << 6) | (bytes[index] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {scalar, continuationCount + 1, true};
}

std::size_t endOfASCIIRun(std::string_view text, std::size_t offset) {
    // Eight bytes at a time while none has its high bit set.
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    while (offset + 8 <= text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + offset, 8);
        if ((word & highBits) != 0) break;
        offset += 8;
    }
    while (offset < text.size() && static_cast<unsigned char>(text[offset]) < 0x80) ++offset;
    return offset;
}

bool isValidUTF8(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        if (static_cast<unsigned char>(text[offset]) < 0x80) {
            offset = endOfASCIIRun(text, offset);
            continue;
        }
        const DecodedScalar decoded = decodeScalar(text, offset);
        if (!decoded.valid) return false;
        offset += decoded.length;
    }
    return true;
}

bool isASCII(std::string_view text) { return endOfASCIIRun(text, 0) == text.size(); }

std::vector<char32_t> scalars(std::string_view text) {
    std::vector<char32_t> result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const DecodedScalar decoded = decodeScalar(text, offset);
        result.push_back(decoded.scalar);
        offset += decoded.length;
    }
    return result;
}

void appendScalar(std::string& out, char32_t scalar) {
    if (isSurrogate(scalar) || scalar > 0x10FFFF) scalar = replacementCharacter;
    auto put = [&out](char32_t byte) { out.push_back(static_cast<char>(byte)); };
    if (scalar < 0x80) {
        put(scalar);
    } else if (scalar < 0x800) {
        put(0xC0 | (scalar >> 6));
        put(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        put(0xE0 | (scalar >> 12));
        put(0x80 | ((scalar >> 6) & 0x3F));
        put(0x80 | (scalar & 0x3F));
    } else {
        put(0xF0 | (scalar >> 18));
        put(0x80 | ((scalar >> 12) & 0x3F));
        put(0x80 | ((scalar >> 6) & 0x3F));
        put(0x80 | (scalar & 0x3F));
    }
}

std::string encodeScalar(char32_t scalar) {
    std::string result;
    appendScalar(result, scalar);
    return result;
}

std::string repairingInvalidUTF8(std::string_view text) {
    // Valid text comes back as it is, checked a run of ASCII at a time.
    if (isValidUTF8(text)) return std::string(text);
    std::string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const DecodedScalar decoded = decodeScalar(text, offset);
        if (decoded.valid) {
            result.append(text.substr(offset, decoded.length));
        } else {
            appendScalar(result, replacementCharacter);
        }
        offset += decoded.length;
    }
    return result;
}

// MARK: Characters

std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
    std::vector<std::size_t> boundaries;
    // A character is at least one byte, so one allocation holds every boundary.
    boundaries.reserve(text.size() + 1);
    boundaries.push_back(0);
    if (text.empty()) return boundaries;
    if (isASCII(text)) {
        // Every ASCII byte is a character of its own, except that CR LF is one.
        for (std::size_t offset = 1; offset <= text.size(); ++offset) {
            if (offset < text.size() && text[offset - 1] == '\r' && text[offset] == '\n') continue;
            boundaries.push_back(offset);
        }
        return boundaries;
    }
    const internal::MappedUTF16 mapped = internal::toMappedUnicodeString(text);
    icu::BreakIterator& iterator = characterBreakIterator();
    iterator.setText(mapped.units);
    for (int32_t boundary = iterator.next(); boundary != icu::BreakIterator::DONE; boundary = iterator.next()) {
        boundaries.push_back(mapped.utf8Offset(boundary));
    }
    return boundaries;
}

namespace {

// Whether a character boundary lies at `offset` (strictly inside the text) whatever precedes the
// byte before it. That byte must be ASCII: an ASCII scalar is never a prepend, a joiner, a
// regional indicator or a conjunct linker, so the only scalars that can still join it are CR's
// LF and those that extend whatever precedes them (Extend, SpacingMark, ZWJ). An ASCII byte is a
// scalar of its own, valid or not around it, so `offset` starts a scalar.
bool isContextFreeBoundary(std::string_view text, std::size_t offset) {
    const auto before = static_cast<unsigned char>(text[offset - 1]);
    if (before >= 0x80) return false;
    const auto after = static_cast<unsigned char>(text[offset]);
    if (after < 0x80) return !(before == '\r' && after == '\n');
    const DecodedScalar next = decodeScalar(text, offset);
    const auto kind = static_cast<UGraphemeClusterBreak>(
        u_getIntPropertyValue(static_cast<UChar32>(next.scalar), UCHAR_GRAPHEME_CLUSTER_BREAK));
    return kind != U_GCB_EXTEND && kind != U_GCB_SPACING_MARK && kind != U_GCB_ZWJ;
}

// The nearest context-free boundary at or before `offset`; 0 when there is none.
std::size_t contextFreeBoundaryAtOrBefore(std::string_view text, std::size_t offset) {
    for (std::size_t candidate = std::min(offset, text.size() - 1); candidate > 0; --candidate) {
        if (isContextFreeBoundary(text, candidate)) return candidate;
    }
    return 0;
}

// The boundaries of the text from its end back to the `count`-th character before it, as offsets
// into the whole text, ascending and ending with text.size(); all of them when the text has fewer
// characters. Only a tail is segmented: from a context-free boundary near the end, widened until
// it holds enough characters. Boundaries after a context-free boundary are those of the text
// starting there, so the answer is the whole text's.
std::vector<std::size_t> trailingBoundaries(std::string_view text, std::size_t count) {
    std::size_t window = 16 + 4 * count;
    for (;;) {
        const std::size_t start =
            text.size() > window ? contextFreeBoundaryAtOrBefore(text, text.size() - window) : 0;
        std::vector<std::size_t> boundaries = graphemeBoundaries(text.substr(start));
        if (start == 0 || boundaries.size() > count) {
            if (boundaries.size() > count + 1) boundaries.erase(boundaries.begin(), boundaries.end() - (count + 1));
            for (std::size_t& boundary : boundaries) boundary += start;
            return boundaries;
        }
        window = std::max(window * 4, text.size() - start + 1);
    }
}

// Where the last `count` characters begin when each is one ASCII byte after another ASCII byte (or
// the text's start): a boundary between two ASCII bytes other than CR LF holds whatever surrounds
// them, so nothing needs segmenting. Absent otherwise, or when the text holds fewer bytes.
std::optional<std::size_t> bytewiseTailStart(std::string_view text, std::size_t count) {
    if (count > text.size()) return std::nullopt;
    std::size_t start = text.size();
    for (std::size_t taken = 0; taken < count; ++taken) {
        --start;
        const auto byte = static_cast<unsigned char>(text[start]);
        if (byte >= 0x80) return std::nullopt;
        if (start == 0) break;
        const auto before = static_cast<unsigned char>(text[start - 1]);
        if (before >= 0x80 || (before == '\r' && byte == '\n')) return std::nullopt;
    }
    return start;
}

}  // namespace

std::size_t graphemeCount(std::string_view text) {
    // ASCII runs count byte by byte (CR LF as one); only the stretches around other scalars are
    // segmented, each from one context-free boundary to the next at least 64 bytes on.
    std::size_t count = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto byte = static_cast<unsigned char>(text[offset]);
        const bool nextIsASCII = offset + 1 == text.size() || static_cast<unsigned char>(text[offset + 1]) < 0x80;
        if (byte < 0x80 && nextIsASCII) {
            ++count;
            offset += byte == '\r' && offset + 1 < text.size() && text[offset + 1] == '\n' ? 2 : 1;
            continue;
        }
        std::size_t end = std::min(text.size(), offset + 64);
        while (end < text.size() && !isContextFreeBoundary(text, end)) ++end;
        count += graphemeBoundaries(text.substr(offset, end - offset)).size() - 1;
        offset = end;
    }
    return count;
}

std::string_view lastGrapheme(std::string_view text) {
    if (text.empty()) return text;
    if (const std::optional<std::size_t> start = bytewiseTailStart(text, 1)) return text.substr(*start);
    const std::vector<std::size_t> boundaries = trailingBoundaries(text, 1);
    return text.substr(boundaries.front());
}

std::optional<std::string_view> lastGraphemes(std::string_view text, std::size_t count) {
    if (count == 0) return text.substr(text.size());
    if (text.empty()) return std::nullopt;
    if (const std::optional<std::size_t> start = bytewiseTailStart(text, count)) return text.substr(*start);
    const std::vector<std::size_t> boundaries = trailingBoundaries(text, count);
    if (boundaries.size() < count + 1) return std::nullopt;
    return text.substr(boundaries.front());
}

std::string_view droppingLastGraphemes(std::string_view text, std::size_t count) {
    if (count == 0 || text.empty()) return text;
    if (const std::optional<std::size_t> start = bytewiseTailStart(text, count)) return text.substr(0, *start);
    const std::vector<std::size_t> boundaries = trailingBoundaries(text, count);
    if (boundaries.size() < count + 1) return text.substr(0, 0);
    return text.substr(0, boundaries.front());
}

std::vector<std::string_view> graphemes(std::string_view text) {
    const std::vector<std::size_t> boundaries = graphemeBoundaries(text);
    std::vector<std::string_view> result;
    result.reserve(boundaries.size() - 1);
    for (std::size_t index = 1; index < boundaries.size(); ++index) {
        result.push_back(text.substr(boundaries[index - 1], boundaries[index] - boundaries[index - 1]));
    }
    return result;
}

std::string_view droppingLastGrapheme(std::string_view text) { return droppingLastGraphemes(text, 1); }

// MARK: Walks

void forEachGrapheme(std::string_view text, FunctionRef<bool(std::string_view)> visit) {
    // As graphemeCount: ASCII byte by byte, the stretches around other scalars segmented from one
    // context-free boundary to the next at least 64 bytes on.
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto byte = static_cast<unsigned char>(text[offset]);
        const bool nextIsASCII = offset + 1 == text.size() || static_cast<unsigned char>(text[offset + 1]) < 0x80;
        if (byte < 0x80 && nextIsASCII) {
            const std::size_t length = byte == '\r' && offset + 1 < text.size() && text[offset + 1] == '\n' ? 2 : 1;
            if (!visit(text.substr(offset, length))) return;
            offset += length;
            continue;
        }
        std::size_t end = std::min(text.size(), offset + 64);
        while (end < text.size() && !isContextFreeBoundary(text, end)) ++end;
        const std::vector<std::size_t> boundaries = graphemeBoundaries(text.substr(offset, end - offset));
        for (std::size_t index = 1; index < boundaries.size(); ++index) {
            if (!visit(text.substr(offset + boundaries[index - 1], boundaries[index] - boundaries[index - 1]))) return;
        }
        offset = end;
    }
}

void forEachGraphemeFromEnd(std::string_view text, FunctionRef<bool(std::string_view)> visit) {
    // `end` is always a character boundary. A last ASCII byte after another ASCII byte is a
    // character of its own (an LF after a CR ends a CR LF), and a boundary lies before a CR
    // whatever precedes it; elsewhere a stretch back to a context-free boundary at least 64 bytes
    // before is segmented.
    std::size_t end = text.size();
    while (end > 0) {
        const auto last = static_cast<unsigned char>(text[end - 1]);
        const bool previousIsASCII = end == 1 || static_cast<unsigned char>(text[end - 2]) < 0x80;
        if (last < 0x80 && previousIsASCII) {
            const std::size_t length = last == '\n' && end >= 2 && text[end - 2] == '\r' ? 2 : 1;
            if (!visit(text.substr(end - length, length))) return;
            end -= length;
            continue;
        }
        const std::size_t start = end > 64 ? contextFreeBoundaryAtOrBefore(text, end - 64) : 0;
        const std::vector<std::size_t> boundaries = graphemeBoundaries(text.substr(start, end - start));
        for (std::size_t index = boundaries.size() - 1; index > 0; --index) {
            if (!visit(text.substr(start + boundaries[index - 1], boundaries[index] - boundaries[index - 1]))) return;
        }
        end = start;
    }
}

std::optional<ScalarSpan> lastNewlineScalar(std::string_view text) {
    // ASCII bytes are scalars of their own, and C2 and E2 always start a scalar, so C2 85 is
    // U+0085 and E2 80 A8/A9 are U+2028/U+2029 wherever they stand. Each of them ends in a byte
    // from 0A to 0D or with its high bit set, so eight bytes without such a byte hold none and are
    // passed over at once.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    const auto mayEndNewline = [&](std::uint64_t word) {
        if ((word & highBits) != 0) return true;
        // A byte above 09 and below 0E, for words of ASCII bytes.
        return ((ones * (127 + 0x0E) - word) & ~word & (word + ones * (127 - 0x09)) & highBits) != 0;
    };
    for (std::size_t end = text.size(); end > 0; --end) {
        if (end >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + end - 8, 8);
            if (!mayEndNewline(word)) {
                end -= 7;
                continue;
            }
        }
        const auto byte = static_cast<unsigned char>(text[end - 1]);
        if (byte >= 0x0A && byte <= 0x0D) return ScalarSpan{end - 1, 1};
        if (byte == 0x85 && end >= 2 && static_cast<unsigned char>(text[end - 2]) == 0xC2) return ScalarSpan{end - 2, 2};
        if ((byte == 0xA8 || byte == 0xA9) && end >= 3 && static_cast<unsigned char>(text[end - 3]) == 0xE2 &&
            static_cast<unsigned char>(text[end - 2]) == 0x80) {
            return ScalarSpan{end - 3, 3};
        }
    }
    return std::nullopt;
}

ScalarPrefixEnd commonScalarPrefixEnd(std::string_view first, std::string_view second) {
    // Equal bytes are equal scalars up to a place that starts a scalar in both: a byte other than
    // a continuation byte always does (no sequence reads past one), as do both ends.
    std::size_t same = 0;
    const std::size_t shorter = std::min(first.size(), second.size());
    while (same + 8 <= shorter && std::memcmp(first.data() + same, second.data() + same, 8) == 0) same += 8;
    while (same < shorter && first[same] == second[same]) ++same;
    const auto startsScalar = [](std::string_view text, std::size_t offset) {
        return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
    };
    while (same > 0 && !(startsScalar(first, same) && startsScalar(second, same))) --same;
    ScalarPrefixEnd end{.first = same, .second = same};
    while (end.first < first.size() && end.second < second.size()) {
        const DecodedScalar a = decodeScalar(first, end.first);
        const DecodedScalar b = decodeScalar(second, end.second);
        if (a.scalar != b.scalar) break;
        end.first += a.length;
        end.second += b.length;
    }
    return end;
}

// MARK: Equality and normalization

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
    // One shared text on both sides is equal without reading it.
    if (a.size() == b.size() && (a.data() == b.data() || a == b)) return true;
    if (isASCII(a) && isASCII(b)) return false;
    const icu::UnicodeString unitsA = internal::toUnicodeString(a);
    const icu::UnicodeString unitsB = internal::toUnicodeString(b);
    if (unitsA == unitsB) return true;
    UErrorCode status = U_ZERO_ERROR;
    // Canonically equivalent texts have one NFC form, so two distinct NFC texts differ.
    const icu::Normalizer2& composed = normalizer(true);
    const bool bothComposed = composed.isNormalized(unitsA, status) && composed.isNormalized(unitsB, status);
    if (U_FAILURE(status)) missingICUService("normalization check", status);
    if (bothComposed) return false;
    const icu::Normalizer2& decomposed = normalizer(false);
    const icu::UnicodeString decomposedA = decomposed.normalize(unitsA, status);
    const icu::UnicodeString decomposedB = decomposed.normalize(unitsB, status);
    if (U_FAILURE(status)) missingICUService("normalization", status);
    return decomposedA == decomposedB;
}

std::string nfc(std::string_view text) { return normalized(text, true); }
std::string nfd(std::string_view text) { return normalized(text, false); }

// MARK: Trimming and case

std::string_view trimmingWhiteSpaceAndNewlines(std::string_view text) {
    return trimming(text, [](char32_t scalar) {
        if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85) return true;
        const GeneralCategory category = generalCategory(scalar);
        return category == GeneralCategory::spaceSeparator || category == GeneralCategory::lineSeparator ||
               category == GeneralCategory::paragraphSeparator;
    });
}

std::string_view trimmingWhiteSpace(std::string_view text) {
    return trimming(text, [](char32_t scalar) {
        return scalar == 0x09 || generalCategory(scalar) == GeneralCategory::spaceSeparator;
    });
}

std::string lowercased(std::string_view text) {
    return caseMapped(text, asciiLower, [](icu::UnicodeString& units) { units.toLower(icu::Locale::getRoot()); });
}

std::string uppercased(std::string_view text) {
    return caseMapped(text, asciiUpper, [](icu::UnicodeString& units) { units.toUpper(icu::Locale::getRoot()); });
}

// MARK: UTF-16 positions

std::size_t utf16Length(std::string_view text) {
    std::size_t length = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        // An ASCII byte is one unit: runs of them are counted without decoding.
        if (static_cast<unsigned char>(text[offset]) < 0x80) {
            const std::size_t end = endOfASCIIRun(text, offset);
            length += end - offset;
            offset = end;
            continue;
        }
        const DecodedScalar decoded = decodeScalar(text, offset);
        length += utf16Units(decoded.scalar);
        offset += decoded.length;
    }
    return length;
}

std::optional<std::size_t> utf8OffsetFromUTF16(std::string_view text, std::size_t utf16Offset) {
    std::size_t units = 0;
    std::size_t offset = 0;
    while (units < utf16Offset && offset < text.size()) {
        if (static_cast<unsigned char>(text[offset]) < 0x80) {
            const std::size_t run = std::min(endOfASCIIRun(text, offset) - offset, utf16Offset - units);
            units += run;
            offset += run;
            continue;
        }
        const DecodedScalar decoded = decodeScalar(text, offset);
        units += utf16Units(decoded.scalar);
        offset += decoded.length;
    }
    if (units != utf16Offset) return std::nullopt;
    return offset;
}

std::optional<std::size_t> utf16OffsetFromUTF8(std::string_view text, std::size_t utf8Offset) {
    if (utf8Offset > text.size()) return std::nullopt;
    std::size_t units = 0;
    std::size_t offset = 0;
    while (offset < utf8Offset) {
        const DecodedScalar decoded = decodeScalar(text, offset);
        units += utf16Units(decoded.scalar);
        offset += decoded.length;
    }
    if (offset != utf8Offset) return std::nullopt;
    return units;
}

std::optional<std::string_view> substringForUTF16Range(std::string_view text, std::size_t location,
                                                       std::size_t length) {
    if (length > SIZE_MAX - location) return std::nullopt;
    const std::optional<std::size_t> begin = utf8OffsetFromUTF16(text, location);
    if (!begin) return std::nullopt;
    const std::optional<std::size_t> end = utf8OffsetFromUTF16(text.substr(*begin), length);
    if (!end) return std::nullopt;
    return text.substr(*begin, *end);
}

std::u16string toUTF16(std::string_view text) {
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const DecodedScalar decoded = decodeScalar(text, offset);
        if (decoded.scalar > 0xFFFF) {
            const char32_t value = decoded.scalar - 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(decoded.scalar));
        }
        offset += decoded.length;
    }
    return result;
}

std::string fromUTF16(std::u16string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char32_t unit = text[index];
        if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < text.size() && text[index + 1] >= 0xDC00 &&
            text[index + 1] <= 0xDFFF) {
            appendScalar(result, 0x10000 + ((unit - 0xD800) << 10) + (text[index + 1] - 0xDC00));
            ++index;
        } else {
            appendScalar(result, unit);  // a lone surrogate becomes U+FFFD
        }
    }
    return result;
}

// MARK: ICU bridge

namespace internal {

icu::UnicodeString toUnicodeString(std::string_view text) {
    icu::UnicodeString result;
    for (std::size_t offset = 0; offset < text.size();) {
        const DecodedScalar decoded = decodeScalar(text, offset);
        result.append(static_cast<UChar32>(decoded.scalar));
        offset += decoded.length;
    }
    return result;
}

MappedUTF16 toMappedUnicodeString(std::string_view text) {
    MappedUTF16 mapped;
    mapped.utf8Offsets.reserve(text.size() + 1);
    for (std::size_t offset = 0; offset < text.size();) {
        const DecodedScalar decoded = decodeScalar(text, offset);
        mapped.units.append(static_cast<UChar32>(decoded.scalar));
        mapped.utf8Offsets.insert(mapped.utf8Offsets.end(), utf16Units(decoded.scalar), offset);
        offset += decoded.length;
    }
    mapped.utf8Offsets.push_back(text.size());
    return mapped;
}

int32_t MappedUTF16::unitIndexAtOrAfter(std::size_t offset) const {
    const auto found = std::lower_bound(utf8Offsets.begin(), utf8Offsets.end(), offset);
    return static_cast<int32_t>(found - utf8Offsets.begin());
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace internal

}  // namespace corvaline::text
