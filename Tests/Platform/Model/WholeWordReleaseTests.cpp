#include "Platform/Model/Internal/WholeWordRelease.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvaline::model {
namespace CORVALINE_FILE_LOCAL {

TEST(WholeWordReleaseTest, ShowsWholeWordsAndNoOneLetterCompletion) {
    struct Case {
        const char* name;
        bool completingTypedWord;
        std::vector<std::string> tokens;
        bool lastWordComplete;
        std::string shown;
    } cases[] = {
        // "Could you" after "C": the refused token goes on with "you", which goes.
        {"refused token continues the word", true, {"ould", " yo"}, false, "ould"},
        {"the model ends the text", true, {"ould", " you"}, true, "ould you"},
        {"a word in several tokens", false, {" fir", "m", "."}, false, " firm."},
        {"half a word after a space", false, {" fir"}, false, ""},
        // "th" → "e": Tab would cost what the letter costs.
        {"one letter completes the typed word", true, {"e", " cat", " sat"}, true, ""},
        {"one letter, then the text ends", true, {"e"}, true, ""},
        {"one letter in two bytes", true, {"\xC3\xA9", " et"}, true, ""},
        {"one letter before punctuation in its token", true, {"e."}, true, ""},
        {"the typed word ends as typed", true, {",", " and"}, true, ", and"},
        {"a word of one letter after a space", false, {" I", " think"}, false, " I"},
        {"one letter of a word that goes on", true, {"e", "se", " days"}, false, "ese"},
        // The line ends the suggestion, and its last word.
        {"a line break inside a token", false, {" see", " you.\n\nBest", " regards"}, false, " see you."},
        {"a line break of its own", true, {"der", "\n", "A"}, false, "der"},
        {"one letter before a line break", true, {"e\n"}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WholeWordRelease release(c.completingTypedWord);
        std::string shown;
        for (const std::string& text : c.tokens) {
            release.accept(InferenceBackendToken{.text = text, .probability = 0.9f});
            while (auto token = release.take()) shown += token->text;
        }
        release.end(c.lastWordComplete);
        while (auto token = release.take()) shown += token->text;
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(release.silenced(), c.shown.empty() && c.completingTypedWord);
    }
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline::model
