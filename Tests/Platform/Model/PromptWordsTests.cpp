#include "Platform/Model/Internal/PromptWords.h"

#include <gtest/gtest.h>

namespace corvaline::model {
namespace CORVALINE_FILE_LOCAL {

TEST(PromptWordsTest, CompletesAStemWithTheHeaviestWordOfThePrompt) {
    const PromptWords words(
        "Subject: Offsite\n\nFrom: Priyanka\nMessage:\nCan you ask Jordan about the venue? Jordan booked it last year.\n\n"
        "Reply:\nSure, I will ask Jonas and ");
    struct Case {
        const char* stem;
        std::optional<std::string> written;
        double share;
    } cases[] = {
        // Twice, if earlier, outweighs once.
        {"jo", "Jordan", 0.65},
        {"Jor", "Jordan", 1.0},
        // A name from the header keeps its capital, whatever case the stem was typed in.
        {"pri", "Priyanka", 1.0},
        // The layout's labels are nobody's words; a whole word is no completion of itself.
        {"Repl", std::nullopt, 0},
        {"venue", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const auto match = words.completion(c.stem);
        ASSERT_EQ(match.has_value(), c.written.has_value());
        if (!match) continue;
        EXPECT_EQ(match->written, *c.written);
        EXPECT_NEAR(match->share, c.share, 0.01);
    }
}

TEST(PromptWordsTest, RecentWordsOutweighEarlierOnes) {
    const PromptWords words("the deployment was slow. " + std::string(300, ' ') + "Later the deploy itself ");
    // Equal counts: the nearer word wins.
    EXPECT_EQ(words.completion("depl")->written, "deploy");
}

TEST(PromptWordsTest, KeepsTheCaseTheWriterChose) {
    const PromptWords words(
        "Maya: We moved it to GitHub last week.\nDaniel: The Deploy is done. The tests pass.\nMaya: api docs are on the wiki, "
        "the API is stable.\n\nMe: Thanks and the deploy");
    struct Case {
        const char* lowered;
        std::optional<std::string> written;
    } cases[] = {
        {"github", "GitHub"},      // an inner capital
        {"daniel", "Daniel"},      // a speaker is a name
        {"api", "API"},            // the last case written wins
        {"deploy", std::nullopt},  // written in lower case last
        {"tests", std::nullopt},   // capitalised only where a sentence starts
        {"wiki", std::nullopt},
        {"nothing", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(words.writtenForm(c.lowered), c.written) << c.lowered;
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline::model
