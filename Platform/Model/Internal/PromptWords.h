#pragma once

// The words of one request's prompt as its writer wrote them, each weighed by how often and how
// recently it appears: what completes a word the model does not know or is unsure of (a name, a
// product, a term the other person just wrote), and the case a word keeps. Built from the prompt
// of the run at hand and dropped with it; nothing of it outlives the request.
//
//     PromptWords words(promptBeforeTheWordBeingTyped);
//     if (auto match = words.completion("Pri")) ... match->written == "Priyanka", match->share
//     words.writtenForm("github") == "GitHub"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvaline::model {

class PromptWords {
public:
    explicit PromptWords(std::string_view prompt);

    struct Match {
        std::string written;
        // Its weight among every prompt word that starts with the stem and is longer than it.
        double share = 0;
        // Whether the writer chose its case (a name, "GitHub", "API").
        bool chosenCase = false;
    };
    // The words longer than `stem` that start with it (ASCII letters compared without case),
    // heaviest first, at most `limit` of them.
    std::vector<Match> completions(std::string_view stem, size_t limit) const;
    std::optional<Match> completion(std::string_view stem) const;
    // The weight of `stem` as a whole word among every prompt word that starts with it, itself
    // included: how often the prompt's word ended where the stem does.
    double wholeWordShare(std::string_view stem) const;
    // The form the prompt last wrote `lowered` in where its case was the writer's choice (not a
    // sentence's first word): a name keeps its capital, "GitHub" its inner one. Absent when the
    // prompt last wrote it in lower case or never did.
    std::optional<std::string> writtenForm(std::string_view lowered) const;

    // The words the prompt wrote right after `previous` in a sentence (lower case, ASCII letters
    // compared without case) that start with `stem`, the stem itself included, heaviest first, at
    // most `limit` of them, each with its share among all of them; `weight` is theirs together.
    struct Followers {
        std::vector<Match> matches;
        double weight = 0;
    };
    Followers followers(std::string_view previous, std::string_view stem, size_t limit) const;

private:
    struct Entry {
        double weight = 0;
        std::string latest;
        // The form of the latest occurrence whose case says something, when it is not lower case.
        std::optional<std::string> chosenForm;
    };
    std::unordered_map<std::string, Entry> entries_;
    // What followed each word: by the word before, the words after it and their weights.
    std::unordered_map<std::string, std::unordered_map<std::string, double>> followers_;
};

}  // namespace corvaline::model
