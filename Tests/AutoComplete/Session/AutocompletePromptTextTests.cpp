#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "AutoComplete/Session/AutocompletePromptText.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "AutoComplete/Session/AutocompleteSession.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Prompt = AutocompletePromptText;

TEST(AutocompletePromptTextTest, ComparesTheJoinedBytesHoweverTheTextIsSplit) {
    struct Case {
        Prompt a;
        Prompt b;
        bool equal;
    };
    const std::vector<Case> cases{
        {Prompt::joining("Note: ", "Hi"), "Note: Hi", true},
        {Prompt::joining("Note: ", "Hi"), Prompt::joining("Note", ": Hi"), true},
        {Prompt::joining("", "Hi"), Prompt::joining("Hi", ""), true},
        {Prompt::joining("", ""), Prompt(), true},
        {Prompt::joining("Note: ", "Hi"), Prompt::joining("Note: ", "Ho"), false},
        {Prompt::joining("Note: ", "Hi"), "Note: Hi!", false},
        // Bytes, not canonical equivalence.
        {Prompt::joining("caf", "\u00E9"), Prompt::joining("cafe", "\u0301"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.text() << " / " << c.b.text();
        EXPECT_EQ(c.b == c.a, c.equal) << c.a.text() << " / " << c.b.text();
        EXPECT_EQ(c.a == c.b.text(), c.equal) << c.a.text() << " / " << c.b.text();
        EXPECT_EQ(c.a.size(), c.a.text().size());
    }
}

TEST(AutocompletePromptTextTest, JoinsOnReadAndAppendsWithoutCopyingItsFront) {
    const SharedText document(std::string(500, 'x'));
    const Prompt prompt = Prompt::joining("Notes:\n", document);
    EXPECT_EQ(prompt.text(), "Notes:\n" + document);
    const Prompt whole(document);
    EXPECT_TRUE(whole.text().sharesBufferWith(document));
    const Prompt extended = whole.appending(" more").appending("!");
    EXPECT_TRUE(extended.front().sharesBufferWith(document));
    EXPECT_EQ(extended.text(), document + " more!");
    EXPECT_EQ(extended.back(), " more!");
}

TEST(AutocompletePromptTextTest, FindsWhatFollowsAPromptItBeginsWith) {
    const SharedText prefix("Notes:\n");
    const SharedText draft(std::string(300, 'x'));
    const SharedText grown = AutocompleteUTF8Text::concatenation(draft, " a b");
    const Prompt plan = Prompt::joining(prefix, draft);
    const auto after = [](const Prompt& text, const Prompt& prefix) -> std::optional<std::string> {
        const std::optional<std::array<std::string_view, 2>> parts = text.partsAfter(prefix);
        if (!parts) return std::nullopt;
        return std::string((*parts)[0]) + std::string((*parts)[1]);
    };
    EXPECT_EQ(after(Prompt::joining(prefix, grown), plan), " a b");
    EXPECT_EQ(after(Prompt::joining(prefix, SharedText(std::string(draft) + " a b")), plan), " a b");
    EXPECT_EQ(after(Prompt::joining(prefix, SharedText(std::string(299, 'x') + "y a b")), plan), std::nullopt);
    EXPECT_EQ(after(Prompt(prefix + grown), plan), " a b");
    EXPECT_EQ(after(Prompt::joining("Notes:", "\nHi"), Prompt("Notes:\n")), "Hi");
    EXPECT_EQ(after(plan, plan), "");
    EXPECT_EQ(after(plan, Prompt::joining(prefix, grown)), std::nullopt);

    EXPECT_TRUE(Prompt::partsBeginWith({"ab", "cd"}, "abc"));
    EXPECT_TRUE(Prompt::partsBeginWith({"ab", "cd"}, "a"));
    EXPECT_TRUE(Prompt::partsBeginWith({"ab", "cd"}, ""));
    EXPECT_FALSE(Prompt::partsBeginWith({"ab", "cd"}, "abd"));
    EXPECT_FALSE(Prompt::partsBeginWith({"ab", "cd"}, "abcde"));
}

// The suggestion's prompt keeps its parts: appended text extends the user draft and the text
// alike, for a joined prompt and for one whose text was built apart.
TEST(AutocompletePromptTextTest, TheSuggestionsPromptAppendsAndRejoinsItsParts) {
    using BasePrompt = AutocompleteSession::ActiveBasePrompt;
    BasePrompt joined = BasePrompt::joined("Note: ", "Hi");
    joined.append(" there");
    EXPECT_EQ(joined.text(), "Note: Hi there");
    EXPECT_EQ(joined.userDraft(), "Hi there");
    EXPECT_TRUE(joined.isJoined());
    joined.setUserDraftJoined("Bye");
    EXPECT_EQ(joined.text(), "Note: Bye");

    BasePrompt separate = BasePrompt::withSeparateText("Context\nNote: Hi", "Note: ", "Hi");
    EXPECT_FALSE(separate.isJoined());
    separate.append(" there");
    EXPECT_EQ(separate.text(), "Context\nNote: Hi there");
    EXPECT_EQ(separate.userDraft(), "Hi there");
    EXPECT_FALSE(separate.isJoined());
    EXPECT_TRUE(BasePrompt::withSeparateText("Note: Hi", "Note: ", "Hi").isJoined());
    EXPECT_EQ(BasePrompt::withSeparateText("Note: Hi", "Note: ", "Hi"), BasePrompt::joined("Note: ", "Hi"));
    EXPECT_NE(BasePrompt::withSeparateText("Note: Hi", "Note", ": Hi"), BasePrompt::joined("Note: ", "Hi"));
    separate.setUserDraftJoined("Hi");
    EXPECT_TRUE(separate.isJoined());

    // The field's draft after the acceptance becomes the user draft only when it is exactly the
    // draft followed by the accepted text.
    for (const char* field : {"Hi there", "Hi there!", "Ho there", "Hi"}) {
        BasePrompt prompt = BasePrompt::joined("Note: ", "Hi");
        const SharedText fieldDraft(field);
        prompt.append(" there", &fieldDraft);
        EXPECT_EQ(prompt.userDraft(), "Hi there") << field;
        EXPECT_EQ(prompt.text(), "Note: Hi there") << field;
        EXPECT_TRUE(prompt.isJoined()) << field;
        EXPECT_EQ(prompt.userDraft().sharesBufferWith(fieldDraft), std::string_view(field) == "Hi there") << field;
    }
    EXPECT_EQ(separate.text(), "Note: Hi");
}

}  // namespace
}  // namespace corvaline
