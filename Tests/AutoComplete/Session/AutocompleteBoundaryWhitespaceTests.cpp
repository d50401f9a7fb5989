#include <gtest/gtest.h>

#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace AutocompleteBoundaryWhitespace;

TEST(AutocompleteBoundaryWhitespaceTest, InlineBoundaryWhitespaceIsHorizontalSpaceOnly) {
    for (const char* space : {" ", "\u00A0", "\u1680", "\u2000", "\u200A", "\u202F", "\u205F", "\u3000"}) {
        EXPECT_TRUE(isInlineBoundaryWhitespace(space)) << space;
    }
    for (const char* other : {"\t", "\n", "\r", "\r\n", "\u0085", "\u2028", "\u2029", " \u0301", "a", "\u200B", ""}) {
        EXPECT_FALSE(isInlineBoundaryWhitespace(other)) << other;
    }
    EXPECT_FALSE(isInlineBoundaryWhitespaceOnly(""));
    EXPECT_TRUE(isInlineBoundaryWhitespaceOnly("\u202F"));
    EXPECT_TRUE(isInlineBoundaryWhitespaceOnly(" \u00A0\u3000 "));
    EXPECT_FALSE(isInlineBoundaryWhitespaceOnly(" \n"));
    EXPECT_FALSE(isInlineBoundaryWhitespaceOnly("  a"));
}

TEST(AutocompleteBoundaryWhitespaceTest, PrecedingTextOwnsTheSeamWhenItEndsInAnyWhitespace) {
    EXPECT_FALSE(precedingTextOwnsBoundaryWhitespace(""));
    EXPECT_TRUE(precedingTextOwnsBoundaryWhitespace("line\n"));
    EXPECT_TRUE(precedingTextOwnsBoundaryWhitespace("word\u00A0"));
    EXPECT_TRUE(precedingTextOwnsBoundaryWhitespace("tab\t"));
    EXPECT_FALSE(precedingTextOwnsBoundaryWhitespace("word"));
    EXPECT_FALSE(precedingTextOwnsBoundaryWhitespace("caf\u00E9"));
}

TEST(AutocompleteBoundaryWhitespaceTest, CanonicalContinuationHasAtMostOneSpaceAtTheSeam) {
    struct Case {
        std::string continuation;
        std::string preceding;
        std::string expected;
    };
    const Case cases[] = {
        {"  word", "Hello", " word"},
        {"  word", "Hello ", "word"},
        {"  word", "Hello\n", "word"},
        {"   ", "Hello", " "},
        {"   ", "Hello ", ""},
        {"\u00A0word", "Hello", " word"},
        {"\u3000 \u00A0word", "Hello", " word"},
        {"\u00A0word", "Hello ", "word"},
        {"\tword", "Hello ", "\tword"},
        {"\nword", "Hello ", "\nword"},
        {"word", "Hello ", "word"},
        {"word", "Hello", "word"},
        {"", "Hello", ""},
        {"  word", "", " word"},
        {" \u0301word", "Hello", " \u0301word"},  // a space carrying a mark is not boundary space
        {"  two  spaces", "x", " two  spaces"},   // only the leading run is rewritten
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canonicalContinuation(c.continuation, c.preceding), c.expected)
            << '"' << c.continuation << "\" after \"" << c.preceding << '"';
    }
}

}  // namespace
}  // namespace corvaline
