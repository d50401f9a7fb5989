#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Core/SharedText.h"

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

    // Held alone, the buffer grows in place; an earlier copy of the string it came from is untouched.
    const std::string before = copy;
    copy.push_back('c');
    EXPECT_EQ(before, std::string(64, 'a') + "b");
    EXPECT_EQ(copy.view(), std::string(64, 'a') + "bc");

    SharedText moved = std::move(copy);
    EXPECT_EQ(std::move(moved).release(), std::string(64, 'a') + "bc");
    EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move): release() leaves it empty

    SharedText shared = original;
    EXPECT_EQ(std::move(shared).release(), original);
    EXPECT_EQ(original.size(), 64u);
}

// The empty text has no buffer and reads as an empty string everywhere.
TEST(SharedText, EmptyReadsAsAnEmptyString) {
    const SharedText empty;
    const std::string& asString = empty;
    EXPECT_TRUE(asString.empty());
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty, "");
    EXPECT_EQ(empty, SharedText(std::string()));
    EXPECT_FALSE(empty.sharesBufferWith(SharedText()));
    EXPECT_STREQ(empty.c_str(), "");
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

}  // namespace
}  // namespace corvaline
