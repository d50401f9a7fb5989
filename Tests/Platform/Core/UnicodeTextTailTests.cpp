// The operations on the end of a text segment only a tail of it, and the walks segment only what
// they visit; they must answer exactly what segmenting the whole text answers. Checked on every
// line of the Unicode grapheme break test data (alone, after ASCII that makes the tail start inside
// the text, and repeated) and on random strings dense in the scalars that join clusters, with
// invalid bytes among them.

#include "Platform/Core/UnicodeText.h"
#include "Platform/Core/UnicodeTextWalks.h"
#include "Tests/Main/RandomText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace corvaline::text {
namespace CORVALINE_FILE_LOCAL {

// Every tail operation against the whole text's boundaries, for the counts up to 8 and those
// around the number of characters.
void expectTailsAgree(const std::string& text, const std::string& label) {
    const std::vector<std::size_t> boundaries = graphemeBoundaries(text);
    const std::size_t characters = boundaries.size() - 1;
    const std::string_view view(text);
    ASSERT_EQ(graphemeCount(text), characters) << label;
    EXPECT_EQ(lastGrapheme(text), characters == 0 ? view : view.substr(boundaries[characters - 1])) << label;
    EXPECT_EQ(droppingLastGrapheme(text), characters == 0 ? view : view.substr(0, boundaries[characters - 1])) << label;
    std::vector<std::size_t> counts = {characters + 1, characters};
    if (characters > 0) counts.push_back(characters - 1);
    for (std::size_t count = 0; count <= std::min<std::size_t>(characters, 8); ++count) counts.push_back(count);
    for (const std::size_t count : counts) {
        const std::optional<std::string_view> last = lastGraphemes(text, count);
        const std::string_view dropped = droppingLastGraphemes(text, count);
        if (count > characters) {
            EXPECT_EQ(last, std::nullopt) << label << " count " << count;
            EXPECT_EQ(dropped, std::string_view()) << label << " count " << count;
        } else {
            const std::size_t cut = boundaries[characters - count];
            EXPECT_EQ(last, view.substr(cut)) << label << " count " << count;
            EXPECT_EQ(dropped, view.substr(0, cut)) << label << " count " << count;
        }
    }
}

// Both walks against the whole text's characters, visiting all of them and stopping after a few.
void expectWalksAgree(const std::string& text, const std::string& label) {
    const std::vector<std::string_view> characters = graphemes(text);
    for (const std::size_t stopAfter : {std::size_t{1}, std::size_t{2}, std::size_t{5}, characters.size() + 1}) {
        std::vector<std::string_view> forward;
        forEachGrapheme(text, [&](std::string_view character) {
            forward.push_back(character);
            return forward.size() < stopAfter;
        });
        const std::size_t visited = std::min(stopAfter, characters.size());
        EXPECT_EQ(forward, std::vector<std::string_view>(characters.begin(), characters.begin() + visited))
            << label << " forward, stopping after " << stopAfter;
        std::vector<std::string_view> backward;
        forEachGraphemeFromEnd(text, [&](std::string_view character) {
            backward.push_back(character);
            return backward.size() < stopAfter;
        });
        EXPECT_EQ(backward, std::vector<std::string_view>(characters.rbegin(), characters.rbegin() + visited))
            << label << " backward, stopping after " << stopAfter;
    }
}

// Where the two texts' scalars stop agreeing, decoding both from their starts.
ScalarPrefixEnd decodedPrefixEnd(std::string_view first, std::string_view second) {
    ScalarPrefixEnd end;
    while (end.first < first.size() && end.second < second.size()) {
        const DecodedScalar a = decodeScalar(first, end.first);
        const DecodedScalar b = decodeScalar(second, end.second);
        if (a.scalar != b.scalar) break;
        end.first += a.length;
        end.second += b.length;
    }
    return end;
}

std::vector<std::pair<std::string, std::string>> graphemeBreakTestLines() {
    std::ifstream file(std::string(CORVALINE_FIXTURES_DIR) + "/Unicode/GraphemeBreakTest.txt");
    std::vector<std::pair<std::string, std::string>> lines;
    std::string line;
    while (std::getline(file, line)) {
        const std::string data = line.substr(0, line.find('#'));
        std::istringstream fields(data);
        std::string field;
        std::string text;
        while (fields >> field) {
            if (field == "\u00F7" || field == "\u00D7") continue;
            appendScalar(text, static_cast<char32_t>(std::stoul(field, nullptr, 16)));
        }
        if (!text.empty()) lines.emplace_back(text, data);
    }
    return lines;
}

TEST(UnicodeTextTailTest, AgreesWithWholeTextSegmentationOnTheGraphemeBreakTestData) {
    const auto lines = graphemeBreakTestLines();
    ASSERT_GT(lines.size(), 600u);
    const std::string padding(40, 'a');
    for (const auto& [text, label] : lines) {
        expectTailsAgree(text, label);
        expectTailsAgree(padding + text, "after ASCII: " + label);
        expectTailsAgree(padding + text + padding + text + text, "repeated: " + label);
        expectWalksAgree(text, label);
        expectWalksAgree(padding + text + padding + text + text, "repeated: " + label);
    }
}

TEST(UnicodeTextTailTest, AgreesWithWholeTextSegmentationOnRandomStrings) {
    // Scalars of every cluster-break kind, CR LF, and invalid or truncated sequences.
    const std::vector<std::string> pieces = {
        "a", " ", "\r", "\n", "\t", "'", "e", "\u0301", "\u0308", "\u200D", "\u200C", "\U0001F468", "\U0001F469",
        "\u2764", "\uFE0F", "\U0001F3FD", "\U0001F1E6", "\U0001F1FA", "\u1100", "\u1161", "\u11A8", "\uAC00",
        "\uAC01", "\u0600", "\u0903", "\u0915", "\u094D", "\u0E33", "\u2019", "\u00E9", "\x80", "\xE2\x80",
        "\xF0\x9F", "\xC0\xAF", "\xED\xA0\x80"};
    std::mt19937 random(20261217);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 160);
    std::uniform_int_distribution<int> asciiRun(0, 3);
    for (int sample = 0; sample < 3000; ++sample) {
        std::string text;
        const int scalars = length(random);
        for (int index = 0; index < scalars; ++index) {
            text += pieces[piece(random)];
            // Runs of plain ASCII give the tail places to start inside the text.
            if (asciiRun(random) == 0) text += "xy";
        }
        expectTailsAgree(text, "random sample " + std::to_string(sample));
        expectWalksAgree(text, "random sample " + std::to_string(sample));
        if (HasFailure()) return;
    }
}

// The last newline scalar is the one decoding from the start finds, invalid subparts and
// lookalike bytes around it included.
TEST(UnicodeTextTailTest, TheLastNewlineScalarIsTheOneDecodingFinds) {
    const std::vector<std::string> pieces = {"a", "\n", "\r", "\u00E9", "\u2028", "\u2029", "\u0085", "\U0001F468",
                                             "\x80", "\x80\x80", "\xC3", "\xE2\x80", "\xF0\x9F\x98", "\xFF",
                                             "\xC0\xAF", "\xED\xA0\x80", "\xA8", "\x85", "\xC2",
                                             "\t", "\x0E", "plain words "};
    std::mt19937 random(122801);
    const auto decodedLastNewline = [](std::string_view text) {
        std::optional<ScalarSpan> newline;
        for (std::size_t offset = 0; offset < text.size();) {
            const DecodedScalar decoded = decodeScalar(text, offset);
            if (isNewline(decoded.scalar)) newline = ScalarSpan{offset, decoded.length};
            offset += decoded.length;
        }
        return newline;
    };
    for (int sample = 0; sample < 20000; ++sample) {
        std::string text = testing::randomText(random, pieces, 0, 16);
        ASSERT_EQ(lastNewlineScalar(text), decodedLastNewline(text)) << ::testing::PrintToString(text);
        // Long ASCII runs between the pieces are passed over a block of words at a time.
        const std::string spread = text + std::string(sample % 80, 'w') + text + std::string(sample % 37, 'w');
        ASSERT_EQ(lastNewlineScalar(spread), decodedLastNewline(spread)) << ::testing::PrintToString(spread);
    }
}

// Two texts that share a prefix and then differ by a piece (a mark, half a sequence, an invalid
// byte where the other has another): the common prefix ends where decoding both finds it.
TEST(UnicodeTextTailTest, CommonScalarPrefixAgreesWithDecodingBothTexts) {
    const std::vector<std::string> pieces = {"a", " ", "\n", "\u00E9", "\u0301", "\U0001F468", "\u200D", "\xC3",
                                             "\xA9", "\x80", "\xE2\x80", "\xF0\x9F\x98", "\xFF", "\xC0\xAF",
                                             "\u20AC", "\u20AD"};
    std::mt19937 random(20261228);
    const auto randomText = [&] { return testing::randomText(random, pieces, 0, 12); };
    for (int sample = 0; sample < 20000; ++sample) {
        const std::string shared = randomText();
        const std::string first = shared + randomText();
        const std::string second = shared + randomText();
        ASSERT_EQ(commonScalarPrefixEnd(first, second), decodedPrefixEnd(first, second))
            << sample << ": " << ::testing::PrintToString(first) << " / " << ::testing::PrintToString(second);
    }
    // A prefix that ends inside a sequence both texts begin alike.
    EXPECT_EQ(commonScalarPrefixEnd("ab\u20AC", "ab\u20AD"), (ScalarPrefixEnd{2, 2}));
    EXPECT_EQ(commonScalarPrefixEnd("ab\xE2\x82x", "ab\xE2\x83x"), (ScalarPrefixEnd{5, 5}));
    EXPECT_EQ(commonScalarPrefixEnd("same", "same"), (ScalarPrefixEnd{4, 4}));
}

// Trimming reads only the ends; it must find what a scan of every scalar finds.
TEST(UnicodeTextTailTest, TrimmingAgreesWithAScanOfEveryScalar) {
    const auto isTrimmedSpaceOrNewline = [](char32_t scalar) {
        const GeneralCategory category = generalCategory(scalar);
        return category == GeneralCategory::spaceSeparator || category == GeneralCategory::lineSeparator ||
               category == GeneralCategory::paragraphSeparator || (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85;
    };
    const auto isTrimmedSpace = [](char32_t scalar) {
        return generalCategory(scalar) == GeneralCategory::spaceSeparator || scalar == 0x09;
    };
    const auto scanned = [](std::string_view text, const auto& trimmed) {
        std::size_t begin = text.size();
        std::size_t end = text.size();
        bool found = false;
        for (std::size_t offset = 0; offset < text.size();) {
            const DecodedScalar decoded = decodeScalar(text, offset);
            if (!trimmed(decoded.scalar)) {
                if (!found) begin = offset;
                found = true;
                end = offset + decoded.length;
            }
            offset += decoded.length;
        }
        return text.substr(begin, end - begin);
    };
    const std::vector<std::string> pieces = {" ", "\t", "\n", "\r", "\u0085", "\u00A0", "\u2000", "\u2028", "\u3000",
                                             "a", "\u00E9", "\U0001F44D", "\x80", "\xE2\x80", "\xE2\x80\x80\x80", "\xF0"};
    std::mt19937 random(1217);
    for (int sample = 0; sample < 5000; ++sample) {
        std::string text = testing::randomText(random, pieces, 0, 24);
        ASSERT_EQ(trimmingWhiteSpaceAndNewlines(text), scanned(text, isTrimmedSpaceOrNewline)) << sample;
        ASSERT_EQ(trimmingWhiteSpace(text), scanned(text, isTrimmedSpace)) << sample;
    }
}

TEST(UnicodeTextTailTest, LongTextsWithOneNonASCIICharacter) {
    const std::string body(20'000, 'x');
    for (const std::string& special : {std::string("\u2019"), std::string("e\u0301"), std::string("\U0001F1E6\U0001F1FA"),
                                       std::string("\r\n"), std::string("\U0001F468\u200D\U0001F469")}) {
        expectTailsAgree(body + special, "at the end");
        expectTailsAgree(special + body, "at the start");
        expectTailsAgree(body + special + "ok", "near the end");
        expectWalksAgree(special + body + special, "at both ends");
    }
}

}  // namespace
}  // namespace corvaline::text
