#pragma once

// The embedded default backend: a trigram model of US English, read from its binary trie and
// indexed once into a mapped image of what follows each history. Tokens are chosen greedily:
// first the rest of the word being typed, then whole words with their leading space, each
// backing off from trigram to bigram to unigram; the prompt's own words complete a word the model
// is unsure of and give words their case. A run ends as soon as the next word is not likely
// enough: an empty suggestion is better than a wrong one. Each cache scope keeps the
// distributions it last evaluated. Nothing the writer types is stored or learned.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "Platform/Model/InferenceBackend.h"
#include "Platform/Model/ModelCacheConfiguration.h"

namespace corvaline {

class TrigramInferenceBackend final : public InferenceBackend {
public:
    // Below these a run stops. A whole word is judged by the model's probability of it given its
    // history; the first one a run shows, right after the writer's own text, needs more than one
    // that follows what the run already shows, and more still when it is one or two characters
    // (taking it saves one key at most). The word being typed is judged by its share among every word
    // that starts as the typed one does, with a bar of its own for one, two and more letters. From
    // three letters on, that share blends the model's with the prompt's own words' (their weight
    // among the prompt's words that start that way) by `promptWordWeight`; and when that falls
    // short, a name or a word the model does not know that the prompt wrote completes the word if
    // its share among those prompt words reaches `minimumPromptWordShare`. A completion of one
    // letter is never shown: accepting it saves nothing.
    // The defaults are chosen on the tuning half of the keystroke benchmark (Benchmarks/ModelQuality):
    // the most keys saved on mail, the harder of its two kinds of text, while precision on mail
    // stays at 70.8% or more there (and, for the prompt words' weight, which a chat turn shares,
    // while a turn's precision stays at 71.5% or more and its savings do not fall).
    struct Confidence {
        double minimumWordProbability = 0.4;
        double minimumCompletionShare = 0.65;
        double minimumOpeningWordProbability = 0.7;
        double minimumShortOpeningWordProbability = 0.9;
        double minimumTwoLetterShare = 0.62;
        double minimumOneLetterShare = 0.59;
        // One or two letters at a sentence's start need at least this share too: the counts there
        // are a speaker's, who starts with "yeah" and "okay" where a writer types "Yes" and "Ok".
        double minimumShortStemShareAtSentenceStart = 0;
        double promptWordWeight = 0.575;
        double minimumPromptWordShare = 0.85;
        // The words the prompt wrote right after the word before count in the share of the word
        // being typed by their weight there over that weight and this (an occurrence among the
        // last hundred words weighs about one). A next word is the model's alone.
        double promptFollowerPrior = 1;
        size_t shortestCompletion = 2;
        // When no ending is sure enough, the beginning the likely endings share is shown if it is
        // at least this long and they reach the bar together.
        size_t shortestBeginning = 2;
        // A chat turn (the prompt lays the draft out after its speaker's label, "...\n\nMe: ") has
        // bars of its own in place of these six: at the same bars a turn's ghosts were right
        // more often than a mail reply's (77% against 71% on the tuning half), so it can take
        // lower ones for more keys saved.
        struct TurnBars {
            double minimumWordProbability = 0.4;
            double minimumOpeningWordProbability = 0.6;
            double minimumOneLetterShare = 0.55;
            double minimumTwoLetterShare = 0.4;
            double minimumCompletionShare = 0.6;
            double minimumShortStemShareAtSentenceStart = 0.9;
        };
        std::optional<TurnBars> chatTurn = TurnBars{};
        // A stem with a capital after its first letter (an acronym, a name, an identifier) is
        // completed from the prompt's words only.
        bool writersCaseFromPromptOnly = true;
        // A day or month in a header's or an attribution line's date ("On Tue, Aug 13") completes
        // to its three letters.
        bool shortDatesInHeaderLines = true;
        // The model's counts are of speech: a number above ten in words ("thousand", "twenty")
        // completes a word only where the prompt wrote it, since a writer uses figures.
        bool numbersInFigures = true;
        // A capitalised stem after a letter's closing words ("Cheers, Dav", or on the line after
        // "Thanks,") is the writer's own name, which the model cannot know: only the prompt's
        // words complete it.
        bool signOffNamesFromPromptOnly = true;
        // From four letters on, a stem that opens a line after others and starts a closing word of a
        // letter completes to it ("Rega" to "rds", where the model's counts, of speech, say
        // "regardless").
        bool closingWordsAtLineStart = true;
        // One or two capitals in mid-sentence complete to a day, a month or a holiday that the
        // prompt did not write only right after "on" ("on F" to "riday"): elsewhere they start a
        // name ("Ja" to "nuary" of "Java", "C" to "hristmas" of "C++").
        bool modelDatesForShortCapitalsAfterOnOnly = true;
        // A word joined to the text before it by "/" or "_" is part of a path or an identifier:
        // the model offers no next word after it ("/boot" to " camp").
        bool noWordAfterPathsAndIdentifiers = true;
    };

    // No stop at all and the model's words alone: every run goes on greedily for its budget.
    static constexpr Confidence withoutStop() {
        return {.minimumWordProbability = 0,
                .minimumCompletionShare = 0,
                .minimumOpeningWordProbability = 0,
                .minimumShortOpeningWordProbability = 0,
                .minimumTwoLetterShare = 0,
                .minimumOneLetterShare = 0,
                .promptWordWeight = 0,
                .minimumPromptWordShare = 2,
                .promptFollowerPrior = std::numeric_limits<double>::infinity(),
                .shortestCompletion = 1,
                .shortestBeginning = std::numeric_limits<size_t>::max() / 2,
                .chatTurn = std::nullopt,
                .writersCaseFromPromptOnly = false,
                .shortDatesInHeaderLines = false,
                .numbersInFigures = false,
                .signOffNamesFromPromptOnly = false,
                .closingWordsAtLineStart = false,
                .modelDatesForShortCapitalsAfterOnOnly = false,
                .noWordAfterPathsAndIdentifiers = false};
    }

    static std::shared_ptr<TrigramInferenceBackend> make(ModelCacheConfiguration configuration);
    static std::shared_ptr<TrigramInferenceBackend> make(ModelCacheConfiguration configuration, Confidence confidence);

    ~TrigramInferenceBackend() override;

    InferenceBackendLoadResult load() override;
    void unload() override;
    std::unique_ptr<InferenceBackendGeneration> beginGeneration(const InferenceExecutionRequest& request) override;
    void preserveCache(const InferenceExecutionCancellationID& cancellationID) override;
    void invalidateCache(const std::optional<InferenceExecutionCancellationID>& cancellationID) override;
    void prewarm() override;

    // How many distributions were evaluated (cache hits excluded). Any thread.
    uint64_t modelEvaluationCount() const;
    // Where the successor index of the release lives; built at the first load.
    static std::string successorIndexPath(const std::string& releaseDirectory);

    struct State;

private:
    struct Private {};

public:
    TrigramInferenceBackend(Private, ModelCacheConfiguration configuration, Confidence confidence);

private:
    std::shared_ptr<State> state_;
};

}  // namespace corvaline
