#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Platform/Core/SharedText.h"
#include "Platform/Core/UnicodeText.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// A copy shares the buffer; a change to any copy is seen by that copy alone, whether the buffer
// was shared or held by one.
TEST(SharedText, CopiesShareAndChangesStayWithTheirHolder) {
    const SharedText original(std::string(64, 'a'));
    SharedText copy = original;
    EXPECT_TRUE(copy.sharesBufferWith(original));
    EXPECT_EQ(copy.data(), original.data());

    copy += "b";
    EXPECT_FALSE(copy.sharesBufferWith(original));
    EXPECT_EQ(original, std::string(64, 'a'));
    EXPECT_EQ(copy, std::string(64, 'a') + "b");

    // The copy's buffer has room: it grows in place, and an earlier string of it is untouched.
    const std::string before(copy);
    const char* const bytes = copy.data();
    copy.push_back('c');
    EXPECT_EQ(copy.data(), bytes);
    EXPECT_EQ(before, std::string(64, 'a') + "b");
    EXPECT_EQ(copy.view(), std::string(64, 'a') + "bc");

    SharedText moved = std::move(copy);
    EXPECT_EQ(std::move(moved).release(), std::string(64, 'a') + "bc");
    EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move): release() leaves it empty

    SharedText shared = original;
    EXPECT_EQ(std::move(shared).release(), original);
    EXPECT_EQ(original.size(), 64u);
}

// A read equal byte for byte to the last one keeps its buffer and the count it holds; any other
// bytes (one changed at the end, a canonically equivalent spelling) get a buffer of their own.
TEST(SharedText, ReusingKeepsTheRecentBufferOnlyForTheSameBytes) {
    SharedText recent;
    const SharedText first = SharedText::reusing(recent, std::string(64, 'a') + "caf\u00e9");
    EXPECT_TRUE(first.sharesBufferWith(recent));
    EXPECT_EQ(first.utf16Length(), 68u);

    const SharedText again = SharedText::reusing(recent, std::string(64, 'a') + "caf\u00e9");
    EXPECT_TRUE(again.sharesBufferWith(first));

    for (const std::string& other : {std::string(64, 'a') + "cafe\u0301", std::string(64, 'a') + "caf\u00e8",
                                     std::string(64, 'a') + "caf"}) {
        const SharedText changed = SharedText::reusing(recent, other);
        EXPECT_FALSE(changed.sharesBufferWith(first)) << other;
        EXPECT_TRUE(changed.sharesBufferWith(recent)) << other;
        EXPECT_EQ(changed, other);
        EXPECT_EQ(changed.utf16Length(), text::utf16Length(other)) << other;
    }
    EXPECT_EQ(first, std::string(64, 'a') + "caf\u00e9");
}
// A read finds the text an edit was expected to leave and takes its buffer; other bytes, or the
// same bytes when nothing was expected, get their own.
TEST(SharedText, ReusingTakesTheExpectedBufferForItsBytes) {
    SharedText recent;
    const SharedText projected = SharedText(std::string(300, 'a')) + std::string("b");
    SharedText::expect(projected);
    const SharedText read = SharedText::reusing(recent, std::string(300, 'a') + "b");
    EXPECT_TRUE(read.sharesBufferWith(projected));
    EXPECT_TRUE(recent.sharesBufferWith(projected));
    const SharedText other = SharedText::reusing(recent, std::string(300, 'a') + "c");
    EXPECT_FALSE(other.sharesBufferWith(projected));
    EXPECT_EQ(other, std::string(300, 'a') + "c");
    SharedText::expect(SharedText());
    EXPECT_FALSE(SharedText::reusing(recent, std::string(300, 'a') + "b").sharesBufferWith(projected));
}

// A text made by appending to a shared one is known to begin with it, through a few such steps
// and whatever its holders do later (growing in place, letting go); texts of equal bytes but no
// such tie are not known to, yet still begin with each other when read.
TEST(SharedText, KnowsWhatItWasAppendedTo) {
    const SharedText base(std::string(300, 'a'));
    SharedText typed = base;
    typed += "b";
    SharedText further = typed;
    further += "c";
    EXPECT_TRUE(typed.knownToBeginWith(base));
    EXPECT_TRUE(further.knownToBeginWith(base));
    EXPECT_TRUE(further.knownToBeginWith(typed));
    EXPECT_FALSE(base.knownToBeginWith(typed));
    EXPECT_EQ(further, SharedText(std::string(300, 'a') + "bc"));

    // Held alone, `typed` grows in place: what `further` copied from it is still its start, but a
    // longer `typed` is no longer within what was copied.
    typed += "x";
    EXPECT_FALSE(further.knownToBeginWith(typed));
    EXPECT_FALSE(further.beginsWith(typed));
    EXPECT_TRUE(further.knownToBeginWith(base));

    const SharedText lookalike(std::string(300, 'a'));
    EXPECT_FALSE(further.knownToBeginWith(lookalike));
    EXPECT_TRUE(further.beginsWith(lookalike));
    EXPECT_TRUE(further.beginsWith(SharedText()));

    // An origin no one holds any more ties nothing: a new buffer is never taken for it.
    SharedText gone(std::string(300, 'z'));
    SharedText grown = gone;
    grown += "!";
    gone = SharedText(std::string(300, 'z'));
    EXPECT_FALSE(grown.knownToBeginWith(gone));
    EXPECT_TRUE(grown.beginsWith(gone));
}

// Texts of one buffer are its first bytes, each as long as its holder made it: the one that
// reaches furthest grows in place, any other gets a buffer of its own, and no holder ever sees
// another's bytes. A moved-from text is empty, and a text given up keeps exactly its bytes.
TEST(SharedText, HoldersOfOneBufferKeepTheirOwnBytes) {
    SharedText draft(std::string(300, 'a'));
    draft += "b";  // copied once, with room
    const SharedText before = draft;
    SharedText typed = draft;
    typed += "c";
    EXPECT_TRUE(typed.sharesBufferWith(before));
    SharedText other = before;
    other += "x";  // `typed` holds the byte after `before`
    EXPECT_FALSE(other.sharesBufferWith(before));
    EXPECT_TRUE(other.knownToBeginWith(before));
    EXPECT_EQ(before, std::string(300, 'a') + "b");
    EXPECT_EQ(typed, std::string(300, 'a') + "bc");
    EXPECT_EQ(other, std::string(300, 'a') + "bx");
    EXPECT_TRUE(typed.knownToBeginWith(before));
    EXPECT_FALSE(before.knownToBeginWith(typed));
    EXPECT_NE(typed, other);
    EXPECT_LT(before, typed);

    // Holders on two threads append to one buffer at once: each ends with its own bytes.
    std::vector<SharedText> grown(2, before);
    std::thread second([&] {
        for (int key = 0; key < 200; ++key) grown[1] += "y";
    });
    for (int key = 0; key < 200; ++key) grown[0] += "z";
    second.join();
    EXPECT_EQ(grown[0], std::string(300, 'a') + "b" + std::string(200, 'z'));
    EXPECT_EQ(grown[1], std::string(300, 'a') + "b" + std::string(200, 'y'));

    SharedText moved = std::move(typed);
    EXPECT_TRUE(typed.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
    EXPECT_EQ(typed, "");        // NOLINT(bugprone-use-after-move)
    const std::string released = std::move(moved).release();
    EXPECT_EQ(released, std::string(300, 'a') + "bc");
    EXPECT_EQ(released.size(), 302u);
}

// A read that extends the last one, with nothing expected, is appended to it where that buffer
// has room (a projection's has), so both share it; a read that changes it gets a buffer of its own.
TEST(SharedText, ReusingAppendsAReadThatExtendsTheRecentOne) {
    SharedText recent;
    SharedText projected(std::string(300, 'a'));
    projected += "b";
    SharedText::expect(projected);
    const SharedText first = SharedText::reusing(recent, std::string(300, 'a') + "b");
    EXPECT_TRUE(first.sharesBufferWith(projected));
    SharedText::expect(SharedText());
    const SharedText longer = SharedText::reusing(recent, std::string(300, 'a') + "bc");
    EXPECT_TRUE(longer.sharesBufferWith(first));
    EXPECT_EQ(longer, std::string(300, 'a') + "bc");
    EXPECT_EQ(first, std::string(300, 'a') + "b");
    EXPECT_EQ(longer.utf16Length(), 302u);
    const SharedText changed = SharedText::reusing(recent, std::string(300, 'a') + "bd!");
    EXPECT_FALSE(changed.sharesBufferWith(longer));
    EXPECT_EQ(changed, std::string(300, 'a') + "bd!");
    EXPECT_EQ(longer, std::string(300, 'a') + "bc");
}

// The empty text has no buffer and reads as an empty string everywhere.
TEST(SharedText, EmptyReadsAsAnEmptyString) {
    const SharedText empty;
    const std::string_view asView = empty;
    EXPECT_TRUE(asView.empty());
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty, "");
    EXPECT_EQ(empty, SharedText(std::string()));
    EXPECT_FALSE(empty.sharesBufferWith(SharedText()));
    EXPECT_EQ(std::string(empty), "");
    EXPECT_EQ(empty + "x", "x");
}

// It compares, joins and orders with every string type as a string would, byte for byte.
TEST(SharedText, ReadsLikeAString) {
    const SharedText text("caf\u00e9");
    const std::string string = "caf\u00e9";
    const std::string_view view = string;
    EXPECT_EQ(text, string);
    EXPECT_EQ(string, text);
    EXPECT_EQ(text, view);
    EXPECT_EQ(text, "caf\u00e9");
    EXPECT_NE(text, "cafe\u0301");  // canonically equivalent, other bytes
    EXPECT_EQ(text + "!", string + "!");
    EXPECT_EQ("!" + text, "!" + string);
    EXPECT_EQ(text + text, string + string);
    EXPECT_EQ(text + '!', string + '!');
    EXPECT_EQ(std::optional<SharedText>(text), string);
    EXPECT_LT(SharedText("ab"), "b");
    EXPECT_LT(SharedText("a"), SharedText("ab"));
    EXPECT_TRUE(text.starts_with("caf"));
    EXPECT_TRUE(text.ends_with("\u00e9"));
    EXPECT_EQ(text.find('f'), 2u);
    EXPECT_EQ(text.substr(3), "\u00e9");
    EXPECT_EQ(text.size(), string.size());

    std::string appended = "x";
    appended += text;
    EXPECT_EQ(appended, "xcaf\u00e9");

    const std::set<SharedText> ordered{SharedText("b"), SharedText("a"), SharedText("b")};
    EXPECT_EQ(std::vector<SharedText>(ordered.begin(), ordered.end()), (std::vector<SharedText>{"a", "b"}));
}

// The UTF-16 length a text keeps is the one counted over its bytes, through appends to a counted
// text (a seam can join a sequence left open with the continuation bytes that follow), copies
// that share the count and changes of a shared buffer.
TEST(SharedText, KeptUTF16LengthIsTheCountOfItsBytes) {
    struct Case {
        std::string front;
        std::string back;
    };
    const std::vector<Case> seams = {
        {"", ""},
        {"abc", "d"},
        {"caf", "\u00e9"},
        {"\xF0\x9F", "\x98\x80"},  // a pair completed across the seam: 2 units, not 3
        {"\xE2", "\x82\xAC!"},
        {"\xF0\x9F\x98\x80", "\x80"},  // a stray continuation after a whole scalar
        {"\x80", "\xC3"},
        {"a\r", "\n"},
    };
    for (const auto& seam : seams) {
        SCOPED_TRACE(::testing::PrintToString(seam.front) + " + " + ::testing::PrintToString(seam.back));
        SharedText text(seam.front);
        EXPECT_EQ(text.utf16Length(), text::utf16Length(seam.front));
        const SharedText counted = text;
        text += seam.back;
        EXPECT_EQ(text.utf16Length(), text::utf16Length(seam.front + seam.back));
        EXPECT_EQ(counted.utf16Length(), text::utf16Length(seam.front));
    }

    const std::vector<std::string> pieces = {"a", " ", "\r\n", "\u00e9", "\u0301", "\u4E2D", "\U0001F469", "\u200D",
                                             "\xF0\x9F", "\x98", "\x80", "\xE2\x82", "\xC3", "\xFF", std::string(9, 'x')};
    std::mt19937 random(2812);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> action(0, 3);
    for (int sample = 0; sample < 500; ++sample) {
        SharedText text;
        std::string bytes;
        std::vector<SharedText> earlier;
        for (int step = 0; step < 30; ++step) {
            switch (action(random)) {
                case 0: ASSERT_EQ(text.utf16Length(), text::utf16Length(bytes)); break;  // counted now
                case 1: earlier.push_back(text); break;                                  // shares the buffer
                default: {
                    const std::string& added = pieces[piece(random)];
                    text += added;
                    bytes += added;
                }
            }
        }
        ASSERT_EQ(text.utf16Length(), text::utf16Length(bytes)) << ::testing::PrintToString(bytes);
        for (const auto& copy : earlier) ASSERT_EQ(copy.utf16Length(), text::utf16Length(copy.view()));
    }
}

}  // namespace
}  // namespace corvaline
