#include "SuggestionHandoff/SuggestionTextBytes.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

namespace bytes = SuggestionTextBytes;

const std::string composedE = "\u00E9";       // é as one scalar
const std::string decomposedE = "e\u0301";    // e + combining acute
const std::string outsideBMP = "\U0001F600";  // one scalar, four bytes

TEST(SuggestionTextBytes, CanonicallyEquivalentTextsAreDifferentBytes) {
    EXPECT_FALSE(bytes::equals(composedE, decomposedE));
    EXPECT_FALSE(bytes::hasPrefix(composedE, decomposedE));
    EXPECT_FALSE(bytes::hasPrefix(decomposedE, composedE));
    EXPECT_FALSE(bytes::hasSuffix("caf" + composedE, decomposedE));
    EXPECT_EQ(bytes::droppingPrefix("caf", "caf" + composedE), composedE);
    EXPECT_EQ(bytes::droppingSuffix(decomposedE, "caf" + composedE), std::nullopt);
}

TEST(SuggestionTextBytes, EmptyPrefixesAndSuffixes) {
    EXPECT_TRUE(bytes::equals(std::string(), std::string_view()));
    EXPECT_TRUE(bytes::hasPrefix("draft", ""));
    EXPECT_TRUE(bytes::hasSuffix("draft", ""));
    EXPECT_TRUE(bytes::hasPrefix("", ""));
    EXPECT_EQ(bytes::droppingPrefix("", "draft"), "draft");
    EXPECT_EQ(bytes::droppingPrefix("draft", "draft"), std::optional<std::string>(""));
    EXPECT_EQ(bytes::droppingPrefix("drafts", "draft"), std::nullopt);
    EXPECT_EQ(bytes::droppingSuffix("", "draft"), "draft");
    EXPECT_EQ(bytes::droppingSuffix("draft", "draft"), std::optional<std::string>(""));
}

TEST(SuggestionTextBytes, SuffixTests) {
    // A two-byte suffix ending a five-byte text leaves the first three bytes.
    EXPECT_EQ(bytes::droppingSuffix(composedE, "abc" + composedE), "abc");
    EXPECT_EQ(bytes::droppingSuffix("x", "abc" + composedE), std::nullopt);
    // The text being a suffix of a longer suffix is not enough.
    EXPECT_FALSE(bytes::hasSuffix("ate", "update"));
    EXPECT_TRUE(bytes::hasSuffix("update", "ate"));
}

TEST(SuggestionTextBytes, DroppedTextIsWellFormed) {
    // A prefix that ends inside a scalar leaves a lone continuation byte behind.
    EXPECT_EQ(bytes::droppingPrefix("caf\xC3", "caf" + composedE), "\uFFFD");
    EXPECT_EQ(bytes::droppingSuffix("\xA9", "caf" + composedE), "caf\uFFFD");
}

TEST(SuggestionTextBytes, CountIsUTF8Length) {
    EXPECT_EQ(bytes::count(""), 0);
    EXPECT_EQ(bytes::count(composedE), 2);
    EXPECT_EQ(bytes::count(decomposedE), 3);
    EXPECT_EQ(bytes::count(outsideBMP), 4);
}

TEST(SuggestionTextBytes, OptionalAndListEquality) {
    using Optional = std::optional<std::string>;
    EXPECT_TRUE(bytes::equals(Optional(), Optional()));
    EXPECT_FALSE(bytes::equals(Optional(), Optional("")));
    EXPECT_FALSE(bytes::equals(Optional(composedE), Optional(decomposedE)));
    EXPECT_TRUE(bytes::equals(Optional("a"), Optional("a")));

    using List = std::vector<std::string>;
    EXPECT_TRUE(bytes::equals(List{}, List{}));
    EXPECT_TRUE(bytes::equals(List{"ate ", "so"}, List{"ate ", "so"}));
    EXPECT_FALSE(bytes::equals(List{"ate "}, List{"ate ", "so"}));
    EXPECT_FALSE(bytes::equals(List{"ate ", "so"}, List{"ate", " so"}));
}

}  // namespace
}  // namespace corvaline
