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

TEST(PromptWordsTest, KnowsWhatFollowedEachWordWithinItsSentence) {
    const PromptWords words(
        "Subject: Build\n\nMessage:\nThe pull request is big. Pull requests wait.\nThe pull tab broke. Done\nPull it\n\n"
        "Reply:\nI merged the pull");
    struct Case {
        const char* previous;
        const char* stem;
        std::vector<std::string> written;
        double weight;
    } cases[] = {
        // Heaviest (the latest) first, the stem itself among them; the word before compared
        // without case. Each occurrence this near the end weighs about one.
        {"PULL", "", {"it", "tab", "requests", "request"}, 4},
        {"pull", "req", {"requests", "request"}, 2},
        {"pull", "request", {"requests", "request"}, 2},
        {"pull", "x", {}, 0},
        // Nothing follows a sentence's last word, nor the layout's labels.
        {"big", "", {}, 0},
        {"done", "", {}, 0},
        {"subject", "", {}, 0},
        {"merged", "", {"the"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.previous) + " " + c.stem);
        const PromptWords::Followers followers = words.followers(c.previous, c.stem, 8);
        std::vector<std::string> written;
        double shares = 0;
        for (const PromptWords::Match& match : followers.matches) {
            written.push_back(match.written);
            shares += match.share;
        }
        EXPECT_EQ(written, c.written);
        EXPECT_NEAR(followers.weight, c.weight, 0.1 * c.weight + 1e-9);
        if (!written.empty()) {
            EXPECT_NEAR(shares, 1.0, 1e-9);
        }
    }
    EXPECT_EQ(words.followers("pull", "", 1).matches.size(), 1u);
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline::model
