#include "Platform/Core/UnicodeText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::text {
namespace CORVALINE_FILE_LOCAL {

// Hard strings and every helper's answer for them. Texts are written with escapes so that
// invisible and combining scalars stay visible here.
struct Sample {
    const char* label;
    std::string text;
    std::vector<char32_t> scalars;
    std::vector<std::size_t> boundaries;
    std::size_t utf16Length;
    std::string trimmed;  // trimmingWhiteSpaceAndNewlines
};

const std::vector<Sample>& corpus() {
    static const std::vector<Sample> samples = {
        {"empty", "", {}, {0}, 0, ""},
        {"ascii", "Hi!", {'H', 'i', '!'}, {0, 1, 2, 3}, 3, "Hi!"},
        {"precomposed e acute", "\u00E9", {0xE9}, {0, 2}, 1, "\u00E9"},
        {"e with combining acute", "e\u0301x", {'e', 0x301, 'x'}, {0, 3, 4}, 3, "e\u0301x"},
        {"stacked combining marks", "a\u0323\u0307", {'a', 0x323, 0x307}, {0, 5}, 3, "a\u0323\u0307"},
        {"thumbs up with skin tone", "\U0001F44D\U0001F3FD", {0x1F44D, 0x1F3FD}, {0, 8}, 4, "\U0001F44D\U0001F3FD"},
        {"family joined by ZWJ", "\U0001F468\u200D\U0001F469\u200D\U0001F467", {0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}, {0, 18}, 8, "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {"two flags", "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", {0x1F1EB, 0x1F1F7, 0x1F1E9, 0x1F1EA}, {0, 8, 16}, 8, "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA"},
        {"odd regional indicator", "\U0001F1EB\U0001F1F7\U0001F1E9", {0x1F1EB, 0x1F1F7, 0x1F1E9}, {0, 8, 12}, 6, "\U0001F1EB\U0001F1F7\U0001F1E9"},
        {"CJK", "\u6F22\u5B57", {0x6F22, 0x5B57}, {0, 3, 6}, 2, "\u6F22\u5B57"},
        {"no-break spaces around a letter", " \u00A0a\u202F ", {' ', 0xA0, 'a', 0x202F, ' '}, {0, 1, 3, 4, 7, 8}, 5, "a"},
        {"line separator inside", "a\u2028b", {'a', 0x2028, 'b'}, {0, 1, 4, 5}, 3, "a\u2028b"},
        {"line separator around", "\u2028b\u2029", {0x2028, 'b', 0x2029}, {0, 3, 4, 7}, 3, "b"},
        {"CR LF is one character", "\r\nx\r\n", {'\r', '\n', 'x', '\r', '\n'}, {0, 2, 3, 5}, 5, "x"},
        {"LF CR is two", "\n\r", {'\n', '\r'}, {0, 1, 2}, 2, ""},
        {"tabs and NEL", "\t\u0085x\t", {'\t', 0x85, 'x', '\t'}, {0, 1, 3, 4, 5}, 4, "x"},
        {"zero-width space is not trimmed", "\u200Bx", {0x200B, 'x'}, {0, 3, 4}, 2, "\u200Bx"},
        {"lone continuation byte",
         "a\x80"
         "b",
         {'a', 0xFFFD, 'b'},
         {0, 1, 2, 3},
         3,
         "a\x80"
         "b"},
        {"truncated sequence is one subpart",
         "\xE2\x82"
         "x",
         {0xFFFD, 'x'},
         {0, 2, 3},
         2,
         "\xE2\x82"
         "x"},
        {"truncated four-byte sequence at the end", "ok\xF0\x9F\x91", {'o', 'k', 0xFFFD}, {0, 1, 2, 5}, 3, "ok\xF0\x9F\x91"},
        {"overlong encoding", "\xC0\xAF", {0xFFFD, 0xFFFD}, {0, 1, 2}, 2, "\xC0\xAF"},
        {"overlong three-byte encoding", "\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}, {0, 1, 2, 3}, 3, "\xE0\x80\xAF"},
        {"encoded surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, {0, 1, 2, 3}, 3, "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, {0, 1, 2, 3, 4}, 4, "\xF4\x90\x80\x80"},
        {"highest scalar", "\xF4\x8F\xBF\xBF", {0x10FFFF}, {0, 4}, 2, "\xF4\x8F\xBF\xBF"},
        {"invalid byte before a valid mark", "\xFF\u0301", {0xFFFD, 0x301}, {0, 3}, 2, "\xFF\u0301"},
        {"spaces around an invalid byte", " \xFF ", {' ', 0xFFFD, ' '}, {0, 1, 2, 3}, 3, "\xFF"},
    };
    return samples;
}

TEST(UnicodeTextCorpus, EachHelperAnswersForEveryHardString) {
    for (const Sample& sample : corpus()) {
        SCOPED_TRACE(sample.label);
        const bool expectedValid =
            std::find(sample.scalars.begin(), sample.scalars.end(), U'\uFFFD') == sample.scalars.end();
        EXPECT_EQ(isValidUTF8(sample.text), expectedValid);
        EXPECT_EQ(scalars(sample.text), sample.scalars);
        EXPECT_EQ(graphemeBoundaries(sample.text), sample.boundaries);
        EXPECT_EQ(graphemeCount(sample.text), sample.boundaries.size() - 1);
        EXPECT_EQ(utf16Length(sample.text), sample.utf16Length);
        EXPECT_EQ(toUTF16(sample.text).size(), sample.utf16Length);
        EXPECT_EQ(std::string(trimmingWhiteSpaceAndNewlines(sample.text)), sample.trimmed);

        // The views cover the input without gaps, and the last boundary is where dropping ends.
        std::string joined;
        for (std::string_view character : graphemes(sample.text)) {
            EXPECT_GE(character.data(), sample.text.data());
            joined += character;
        }
        EXPECT_EQ(joined, sample.text);
        const std::size_t lastStart = sample.boundaries.size() > 1 ? sample.boundaries[sample.boundaries.size() - 2] : 0;
        EXPECT_EQ(droppingLastGrapheme(sample.text), std::string_view(sample.text).substr(0, lastStart));

        // Every character boundary is a UTF-16 position and maps back to itself.
        for (std::size_t boundary : sample.boundaries) {
            const std::optional<std::size_t> utf16 = utf16OffsetFromUTF8(sample.text, boundary);
            ASSERT_TRUE(utf16.has_value()) << boundary;
            EXPECT_EQ(utf8OffsetFromUTF16(sample.text, *utf16), boundary);
        }

        // Repair keeps valid text as it is and makes the rest valid with the same scalars.
        const std::string repaired = repairingInvalidUTF8(sample.text);
        EXPECT_TRUE(isValidUTF8(repaired));
        EXPECT_EQ(scalars(repaired), sample.scalars);
        if (expectedValid) {
            EXPECT_EQ(repaired, sample.text);
        }
        EXPECT_EQ(fromUTF16(toUTF16(sample.text)), repaired);
    }
}

TEST(UnicodeTextScalars, DecodeReportsLengthAndValidity) {
    EXPECT_EQ(decodeScalar("\xE2\x82\xAC", 0), (DecodedScalar{0x20AC, 3, true}));
    EXPECT_EQ(decodeScalar("\xE2\x82"
                           "x",
                           0),
              (DecodedScalar{0xFFFD, 2, false}));
    EXPECT_EQ(decodeScalar("ab", 1), (DecodedScalar{'b', 1, true}));
    EXPECT_EQ(decodeScalar("ab", 2), (DecodedScalar{0xFFFD, 0, false}));
}

TEST(UnicodeTextScalars, EncodeReplacesNonScalars) {
    const struct {
        char32_t scalar;
        std::string encoded;
    } cases[] = {
        {'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(encodeScalar(row.scalar), row.encoded) << std::hex << static_cast<uint32_t>(row.scalar);
    }
}

TEST(UnicodeTextEquivalence, OrdinaryEqualityIsCanonicalEquivalence) {
    const struct {
        std::string a;
        std::string b;
        bool equivalent;
    } cases[] = {
        {"", "", true},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"\u00E9", "e\u0301", true},
        {"caf\u00E9", "cafe\u0301", true},
        {"\u00E9", "e", false},
        {"\u00E9", "\u00E8", false},
        {"a\u0323\u0307", "a\u0307\u0323", true},   // marks of different classes reorder
        {"a\u0301\u0300", "a\u0300\u0301", false},  // marks of one class keep their order
        {"\u212A", "K", true},                      // Kelvin sign decomposes to an ASCII letter
        {"\u212B", "\u00C5", true},                 // Angstrom sign
        {"\uFB01", "fi", false},                    // compatibility only
        {"\uAC00", "\u1100\u1161", true},           // Hangul syllable and its jamo
        {"\xFF", "\uFFFD", true},                   // invalid bytes read as U+FFFD
        {"x\xFF", "x\xFE", true},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(canonicallyEquivalent(row.a, row.b), row.equivalent) << row.a << " / " << row.b;
        EXPECT_EQ(canonicallyEquivalent(row.b, row.a), row.equivalent) << row.b << " / " << row.a;
    }
}

TEST(UnicodeTextEquivalence, NormalFormsComposeAndDecompose) {
    EXPECT_EQ(nfc("cafe\u0301"), "caf\u00E9");
    EXPECT_EQ(nfd("caf\u00E9"), "cafe\u0301");
    EXPECT_EQ(nfc("\u212A"), "K");
    EXPECT_EQ(nfd("\uAC00"), "\u1100\u1161");
    EXPECT_EQ(nfc("\u1100\u1161"), "\uAC00");
    EXPECT_EQ(nfd("a\u0307\u0323"), "a\u0323\u0307");
    EXPECT_EQ(nfc("x\xFF"), "x\uFFFD");
    EXPECT_EQ(nfc(""), "");
}

TEST(UnicodeTextProperties, ScalarPropertiesFollowUnicode) {
    const struct {
        char32_t scalar;
        GeneralCategory category;
        bool whiteSpace;
        bool newline;
        bool emojiModifier;
    } cases[] = {
        {'a', GeneralCategory::lowercaseLetter, false, false, false},
        {'A', GeneralCategory::uppercaseLetter, false, false, false},
        {0x1C5, GeneralCategory::titlecaseLetter, false, false, false},
        {0x2B0, GeneralCategory::modifierLetter, false, false, false},
        {0x6F22, GeneralCategory::otherLetter, false, false, false},
        {0x301, GeneralCategory::nonspacingMark, false, false, false},
        {0x903, GeneralCategory::spacingMark, false, false, false},
        {0x20DD, GeneralCategory::enclosingMark, false, false, false},
        {'7', GeneralCategory::decimalNumber, false, false, false},
        {0x2160, GeneralCategory::letterNumber, false, false, false},
        {0xBD, GeneralCategory::otherNumber, false, false, false},
        {'_', GeneralCategory::connectorPunctuation, false, false, false},
        {'-', GeneralCategory::dashPunctuation, false, false, false},
        {'(', GeneralCategory::openPunctuation, false, false, false},
        {')', GeneralCategory::closePunctuation, false, false, false},
        {0x201C, GeneralCategory::initialPunctuation, false, false, false},
        {0x201D, GeneralCategory::finalPunctuation, false, false, false},
        {'!', GeneralCategory::otherPunctuation, false, false, false},
        {'+', GeneralCategory::mathSymbol, false, false, false},
        {'$', GeneralCategory::currencySymbol, false, false, false},
        {'^', GeneralCategory::modifierSymbol, false, false, false},
        {0x1F3FD, GeneralCategory::modifierSymbol, false, false, true},
        {0x1F44D, GeneralCategory::otherSymbol, false, false, false},
        {0xFFFD, GeneralCategory::otherSymbol, false, false, false},
        {' ', GeneralCategory::spaceSeparator, true, false, false},
        {0xA0, GeneralCategory::spaceSeparator, true, false, false},
        {0x202F, GeneralCategory::spaceSeparator, true, false, false},
        {0x3000, GeneralCategory::spaceSeparator, true, false, false},
        {0x2028, GeneralCategory::lineSeparator, true, true, false},
        {0x2029, GeneralCategory::paragraphSeparator, true, true, false},
        {'\t', GeneralCategory::control, true, false, false},
        {'\n', GeneralCategory::control, true, true, false},
        {0x0B, GeneralCategory::control, true, true, false},
        {'\r', GeneralCategory::control, true, true, false},
        {0x85, GeneralCategory::control, true, true, false},
        {0x1C, GeneralCategory::control, false, false, false},  // White_Space excludes the separators
        {0x200B, GeneralCategory::format, false, false, false},
        {0x200D, GeneralCategory::format, false, false, false},
        {0xE000, GeneralCategory::privateUse, false, false, false},
        {0xD800, GeneralCategory::surrogate, false, false, false},
        {0x378, GeneralCategory::unassigned, false, false, false},
        {0x110000, GeneralCategory::unassigned, false, false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<uint32_t>(row.scalar));
        const std::string_view category = name(generalCategory(row.scalar));
        EXPECT_EQ(category, name(row.category));
        EXPECT_EQ(isWhiteSpace(row.scalar), row.whiteSpace);
        EXPECT_EQ(isNewline(row.scalar), row.newline);
        EXPECT_EQ(isEmojiModifier(row.scalar), row.emojiModifier);
        EXPECT_EQ(isLetter(row.scalar), category.ends_with("Letter"));
        EXPECT_EQ(isMark(row.scalar), category.ends_with("Mark"));
        EXPECT_EQ(isNumber(row.scalar), category.ends_with("Number"));
        EXPECT_EQ(isPunctuation(row.scalar), category.ends_with("Punctuation"));
        EXPECT_EQ(isSymbol(row.scalar), category.ends_with("Symbol"));
    }
}

TEST(UnicodeTextProperties, CharacterPropertiesAreThoseOfTheFirstScalar) {
    const struct {
        std::string character;
        bool whiteSpace;
        bool newline;
    } cases[] = {
        {"\r\n", true, true},
        {"\n", true, true},
        {"\u2028", true, true},
        {" \u0301", true, false},
        {"\u00A0", true, false},
        {"\t", true, false},
        {"a", false, false},
        {"\u200B", false, false},
        {"\xFF", false, false},
        {"", false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.character);
        EXPECT_EQ(isWhiteSpaceCharacter(row.character), row.whiteSpace);
        EXPECT_EQ(isNewlineCharacter(row.character), row.newline);
    }
}

TEST(UnicodeTextTrimming, WhiteSpaceAloneKeepsNewlines) {
    const struct {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"\t a\n ", "a\n"},
        {"\u00A0\u202F\u3000a b\u2028", "a b\u2028"},
        {" \r\n ", "\r\n"},
        {"\u200Bx ", "\u200Bx"},
        {" \t ", ""},
        {"", ""},
    };
    for (const auto& row : cases) EXPECT_EQ(std::string(trimmingWhiteSpace(row.text)), row.trimmed) << row.text;
}

TEST(UnicodeTextTrimming, ResultIsAViewIntoTheInput) {
    const std::string text = " \u00A0word\r\n";
    const std::string_view trimmed = trimmingWhiteSpaceAndNewlines(text);
    EXPECT_EQ(trimmed, "word");
    EXPECT_EQ(trimmed.data(), text.data() + 3);
}

TEST(UnicodeTextCase, MappingIsFullAndLocaleIndependent) {
    const struct {
        std::string text;
        std::string lower;
        std::string upper;
    } cases[] = {
        {"Hello, World", "hello, world", "HELLO, WORLD"},
        {"\u00C0\u00C9\u00CE", "\u00E0\u00E9\u00EE", "\u00C0\u00C9\u00CE"},
        {"stra\u00DFe", "stra\u00DFe", "STRASSE"},
        {"\u0130", "i\u0307", "\u0130"},                   // root locale, not Turkish
        {"I", "i", "I"},                                   // no dotless i either
        {"\u039F\u03A3", "\u03BF\u03C2", "\u039F\u03A3"},  // final sigma
        {"\u03A3\u039F", "\u03C3\u03BF", "\u03A3\u039F"},
        {"\uFB01", "\uFB01", "FI"},
        {"A\xFF"
         "B",
         "a\uFFFDb", "A\uFFFDB"},
        {"", "", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(lowercased(row.text), row.lower);
        EXPECT_EQ(uppercased(row.text), row.upper);
    }
}

TEST(UnicodeTextUTF16, OffsetsInsideAScalarOrPastTheEndAreAbsent) {
    // 'a' | U+1F600 (four bytes, a surrogate pair) | U+00E9 (two bytes)
    const std::string text = "a\U0001F600\u00E9";
    const std::optional<std::size_t> utf8ForUTF16[] = {0, 1, std::nullopt, 5, 7, std::nullopt, std::nullopt};
    for (std::size_t utf16 = 0; utf16 < std::size(utf8ForUTF16); ++utf16) {
        EXPECT_EQ(utf8OffsetFromUTF16(text, utf16), utf8ForUTF16[utf16]) << utf16;
    }
    const std::optional<std::size_t> utf16ForUTF8[] = {0, 1, std::nullopt, std::nullopt, std::nullopt,
                                                       3, std::nullopt, 4, std::nullopt};
    for (std::size_t utf8 = 0; utf8 < std::size(utf16ForUTF8); ++utf8) {
        EXPECT_EQ(utf16OffsetFromUTF8(text, utf8), utf16ForUTF8[utf8]) << utf8;
    }
    EXPECT_EQ(utf16OffsetFromUTF8(text, SIZE_MAX), std::nullopt);
    EXPECT_EQ(utf8OffsetFromUTF16(text, SIZE_MAX), std::nullopt);
    EXPECT_EQ(utf8OffsetFromUTF16("", 0), 0u);
}

TEST(UnicodeTextUTF16, InvalidSubpartCountsAsOneUnit) {
    const std::string text =
        "\xE2\x82"
        "x";
    EXPECT_EQ(utf16Length(text), 2u);
    EXPECT_EQ(utf8OffsetFromUTF16(text, 1), 2u);
    EXPECT_EQ(utf16OffsetFromUTF8(text, 1), std::nullopt);
    EXPECT_EQ(utf16OffsetFromUTF8(text, 2), 1u);
}

TEST(UnicodeTextUTF16, RangesGiveTheirUTF8Text) {
    const std::string text = "a\U0001F600\u00E9";
    const struct {
        std::size_t location;
        std::size_t length;
        std::optional<std::string_view> substring;
    } cases[] = {
        {0, 4, text},
        {1, 2, "\U0001F600"},
        {3, 1, "\u00E9"},
        {4, 0, ""},
        {0, 0, ""},
        {2, 1, std::nullopt},  // starts inside the pair
        {1, 1, std::nullopt},  // ends inside the pair
        {3, 2, std::nullopt},  // ends past the end
        {5, 0, std::nullopt},
        {1, SIZE_MAX, std::nullopt},
        {SIZE_MAX, 2, std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(substringForUTF16Range(text, row.location, row.length), row.substring)
            << row.location << "+" << row.length;
    }
}

TEST(UnicodeTextUTF16, LoneSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(toUTF16("a\U0001F600"), (std::u16string{u'a', 0xD83D, 0xDE00}));
    EXPECT_EQ(fromUTF16(std::u16string{u'a', 0xD83D, 0xDE00}), "a\U0001F600");
    EXPECT_EQ(fromUTF16(std::u16string{0xD83D, u'b'}), "\uFFFDb");
    EXPECT_EQ(fromUTF16(std::u16string{0xDE00, 0xD83D}), "\uFFFD\uFFFD");
}

}  // namespace
}  // namespace corvaline::text
