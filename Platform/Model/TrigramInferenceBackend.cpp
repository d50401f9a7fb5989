#include "Platform/Model/TrigramInferenceBackend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Model/Internal/PromptText.h"
#include "Platform/Model/Internal/PromptWords.h"
#include "Platform/Model/Internal/TrigramDistributions.h"
#include "Platform/Model/ModelReleaseStore.h"

namespace corvaline {

namespace {

using model::isBlank;
using model::isWordByte;
using model::SuccessorIndex;
using model::trailingWord;
using Evaluation = TrigramInferenceBackend::State::Evaluation;
using History = TrigramInferenceBackend::State::History;
using Scored = TrigramInferenceBackend::State::Scored;
using Confidence = TrigramInferenceBackend::Confidence;
constexpr uint32_t noWord = TrigramInferenceBackend::State::noWord;
constexpr size_t candidateCount = TrigramInferenceBackend::State::candidateCount;

bool endsSentence(unsigned char c) { return c == '.' || c == '!' || c == '?' || c == '\n' || c == ':'; }

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

// How far back a continuation may not repeat three words in a row.
constexpr size_t repetitionWindow = 16;

// Whether a word that follows `text` is written with a space before it.
bool needsLeadingSpace(std::string_view text) {
    if (text.empty()) return false;
    const unsigned char last = static_cast<unsigned char>(text.back());
    if (isBlank(last)) return false;
    static constexpr std::string_view joining = "([{'\"-/@#$";
    return joining.find(static_cast<char>(last)) == std::string_view::npos;
}

bool isUppercase(char c) { return c >= 'A' && c <= 'Z'; }

bool isAllUppercase(std::string_view text) {
    bool letter = false;
    for (unsigned char c : text) {
        if (c >= 'a' && c <= 'z') return false;
        if (c >= 'A' && c <= 'Z') letter = true;
    }
    return letter;
}

// Capitals in more than one letter ("CPU"), not a capital "I" with an apostrophe ("I'").
bool isAcronym(std::string_view text) {
    return isAllUppercase(text) && std::count_if(text.begin(), text.end(), [](char c) { return isUppercase(c); }) >= 2;
}

// Whether the case of a stem is the writer's own: a capital after its first letter, as in an
// acronym ("GM"), a name ("McC") or an identifier ("RedH", "ShowSeq").
bool hasWritersCase(std::string_view stem) {
    return std::any_of(stem.begin() + std::min<size_t>(stem.size(), 1), stem.end(), [](char c) { return isUppercase(c); });
}

constexpr std::array<std::string_view, 18> daysAndMonths = {
    "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday",
    "january", "february", "march", "april", "june", "july", "august",
    "september", "october", "november", "december"};

bool isDayOrMonth(std::string_view word) {
    return std::find(daysAndMonths.begin(), daysAndMonths.end(), word) != daysAndMonths.end();
}

// The words the model's counts know that a writer capitalises in mid-sentence, besides "I".
bool isDateWord(std::string_view word) { return isDayOrMonth(word) || word == "christmas"; }

// Numbers above ten, which a writer puts in figures ("2,000"); the model's counts are of speech,
// where they are said in words.
bool isNumberAboveTen(std::string_view word) {
    static constexpr std::array<std::string_view, 21> numbers = {
        "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen",
        "eighteen", "nineteen", "twenty", "thirty", "forty", "fifty", "sixty",
        "seventy", "eighty", "ninety", "hundred", "thousand", "million", "billion"};
    return std::find(numbers.begin(), numbers.end(), word) != numbers.end();
}

// Whether a word that follows `before` (the writer's text) belongs to a date as mail headers and
// attribution lines write it, with days and months in three letters: a line that opens with "On"
// ("On Tue, Aug 13, 2002 at 10:03, ... wrote:"), or right after a figure ("22 Aug 2002").
bool writesShortDates(std::string_view before) {
    const size_t lineEnd = before.find_last_of('\n');
    std::string_view line = lineEnd == std::string_view::npos ? before : before.substr(lineEnd + 1);
    while (!line.empty() && isBlank(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    if (line.starts_with("On ")) return true;
    while (!line.empty() && isBlank(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    return !line.empty() && line.back() >= '0' && line.back() <= '9';
}

std::string_view withoutBlanksAround(std::string_view text) {
    while (!text.empty() && isBlank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && isBlank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Whether a line is the words that close a letter before its writer's name ("Cheers,",
// "Best regards", "Thanks!"); not a sentence that ends with a full stop ("Thanks. We...").
bool isClosingLine(std::string_view line) {
    static constexpr std::array<std::string_view, 30> closings = {
        "thanks", "thank you", "thanks again", "many thanks", "thanks a lot", "cheers", "best", "all best",
        "all the best", "best regards", "best wishes", "regards", "kind regards", "warm regards", "warmly",
        "sincerely", "yours", "yours truly", "love", "ciao", "later", "take care", "hth", "rgds", "thx",
        "ta", "tia", "peace", "enjoy", "good luck"};
    line = withoutBlanksAround(line);
    if (line.ends_with(',') || line.ends_with('!')) line.remove_suffix(1);
    const std::string lowered = asciiLowercased(line);
    return std::find(closings.begin(), closings.end(), lowered) != closings.end();
}

// Whether a word after `before` (the writer's text) is where the writer signs: after the closing
// words on their line ("Cheers, "), or opening the next line with text after them ("Thanks,\n").
bool signsOff(std::string_view before) {
    const size_t lineEnd = before.find_last_of('\n');
    const std::string_view line = lineEnd == std::string_view::npos ? before : before.substr(lineEnd + 1);
    if (!withoutBlanksAround(line).empty()) return isBlank(static_cast<unsigned char>(line.back())) && isClosingLine(line);
    if (lineEnd == std::string_view::npos) return false;
    const std::string_view earlier = withoutBlanksAround(before.substr(0, lineEnd));
    const size_t start = earlier.find_last_of('\n');
    return isClosingLine(start == std::string_view::npos ? earlier : earlier.substr(start + 1));
}

// Whether the last word of `text` is joined to what comes before it by "/" or "_", as the parts of
// a path ("/etc/sysconfig") or an identifier ("cvs_rules_under") are.
bool endsInPathOrIdentifier(std::string_view text) {
    while (!text.empty() && isBlank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    const size_t word = trailingWord(text).size();
    if (word == 0 || word == text.size()) return false;
    const char joining = text[text.size() - word - 1];
    return joining == '/' || joining == '_';
}

// Whether a word after `before` opens a line that follows others.
bool opensLaterLine(std::string_view before) {
    const size_t lineEnd = before.find_last_of('\n');
    return lineEnd != std::string_view::npos && withoutBlanksAround(before.substr(lineEnd + 1)).empty() &&
           !withoutBlanksAround(before).empty();
}

// The closing words that end a letter on a line of their own, which the model's counts rank
// below a word of speech that starts the same way.
std::optional<std::string_view> closingWordStartingWith(std::string_view lowered) {
    static constexpr std::array<std::string_view, 2> words = {"regards", "cheers"};
    for (std::string_view word : words) {
        if (word.size() > lowered.size() && word.starts_with(lowered)) return word;
    }
    return std::nullopt;
}

// The model keeps every word in lower case; a writer capitalises the pronoun, the days and months
// and the first word of a sentence.
std::string writtenForm(std::string_view word, bool startsSentence) {
    std::string written(word);
    const bool pronoun = word == "i" || word.starts_with("i'");
    const bool proper = isDateWord(word);
    if ((pronoun || proper || startsSentence) && !written.empty() && written[0] >= 'a' && written[0] <= 'z') {
        written[0] = static_cast<char>(written[0] - 'a' + 'A');
    }
    return written;
}

// The bars a request is judged by: a chat turn's own where the confidence has them.
Confidence barsFor(Confidence confidence, bool chatTurn) {
    if (!chatTurn || !confidence.chatTurn) return confidence;
    const Confidence::TurnBars& turn = *confidence.chatTurn;
    confidence.minimumWordProbability = turn.minimumWordProbability;
    confidence.minimumOpeningWordProbability = turn.minimumOpeningWordProbability;
    confidence.minimumOneLetterShare = turn.minimumOneLetterShare;
    confidence.minimumTwoLetterShare = turn.minimumTwoLetterShare;
    confidence.minimumCompletionShare = turn.minimumCompletionShare;
    confidence.minimumShortStemShareAtSentenceStart = turn.minimumShortStemShareAtSentenceStart;
    return confidence;
}

}  // namespace

namespace {

class TrigramGeneration final : public InferenceBackendGeneration {
public:
    TrigramGeneration(std::shared_ptr<TrigramInferenceBackend::State> state, const InferenceExecutionRequest& request)
        : state_(std::move(state)), scope_(request.cacheScope.value), owner_(request.cancellationID.value) {
        const std::string& suffix = request.requiredPromptSuffix.value_or("");
        if (request.requiredPromptSuffix && !request.prompt.ends_with(suffix)) {
            failure_ = std::string(InferenceExecutionReason::promptSuffixMismatch);
            return;
        }
        if (!state_->index) return;
        const std::string context =
            model::promptWithinCapacity(request.prompt, request.capacityFallbackPrompt, request.promptWordCapacity);
        // The writer's own text before the continuation decides its spacing and whether a word is
        // still being typed: without a required suffix that is the prompt's end.
        visibleBefore_ = request.requiredPromptSuffix ? suffix : context;
        const bool chatTurn = request.requiredPromptSuffix && context.ends_with(suffix) &&
                              model::isChatTurn(std::string_view(context).substr(0, context.size() - suffix.size()));
        confidence_ = barsFor(state_->confidence, chatTurn);
        if (!visibleBefore_.empty() && isWordByte(static_cast<unsigned char>(visibleBefore_.back()))) {
            partialWord_ = trailingWord(context);
        }
        // The writer's own words are the history; a prompt's other text (labels, other messages,
        // a subject) is of another sentence.
        const std::string_view own = request.requiredPromptSuffix ? std::string_view(suffix) : std::string_view(context);
        read(own.substr(0, own.size() - std::min(own.size(), partialWord_.size())));
        promptWords_ = model::PromptWords(std::string_view(context).substr(0, context.size() - partialWord_.size()));
        // An apostrophe that starts a word opens a quotation ("'em" and "'cause" are no guess for
        // it): the stem is what follows it.
        quoted_ = partialWord_.starts_with('\'');
        if (quoted_) partialWord_.erase(0, std::min(partialWord_.size(), partialWord_.find_first_not_of('\'')));
        state_->enterScope(scope_, owner_, context);
    }

    std::optional<InferenceBackendStep> next(std::function<void()>) override {
        if (failure_) return InferenceBackendStep::end({.status = InferenceExecutionStatus::failed, .reason = failure_});
        if (!state_->index) {
            return InferenceBackendStep::end(
                {.status = InferenceExecutionStatus::failed, .reason = std::string(InferenceExecutionReason::modelUnloaded)});
        }
        // A word's beginning was shown: what follows it is not known.
        if (ended_ || (quoted_ && partialWord_.empty())) return stop();
        if (!partialWord_.empty()) {
            std::optional<InferenceBackendStep> completed = completePartialWord();
            if (completed) return completed;
        }
        return nextWord();
    }

    void finish(InferenceExecutionStatus status) override { state_->finished(owner_, status); }

private:
    static InferenceBackendStep stop() {
        return InferenceBackendStep::end(
            {.status = InferenceExecutionStatus::completed, .termination = InferenceGenerationTermination::stopToken});
    }

    // The words of the sentence the continuation belongs to: a sentence ends at its mark, a line
    // end or a label's colon; other punctuation the model never saw and is passed over.
    void read(std::string_view text) {
        std::string word;
        auto flush = [&] {
            if (word.empty()) return;
            const std::string lowered = asciiLowercased(word);
            push(state_->idOf(lowered), lowered);
            word.clear();
        };
        history_ = History{.first = noWord, .second = state_->sentenceStart, .startsSentence = true};
        for (unsigned char c : text) {
            if (isWordByte(c)) {
                word.push_back(static_cast<char>(c));
                continue;
            }
            // An apostrophe between letters stays in the word; elsewhere it is punctuation.
            flush();
            if (endsSentence(c)) {
                history_ = History{.first = noWord, .second = state_->sentenceStart, .startsSentence = true};
                recent_.clear();
                lastWord_.clear();
            }
        }
        flush();
    }

    // `word` as the next word of the continuation's sentence; `text` is it in lower case.
    void push(uint32_t word, std::string text) {
        history_ = History{.first = history_.second, .second = word, .startsSentence = false};
        lastWord_ = std::move(text);
        recent_.push_back(word);
        if (recent_.size() > repetitionWindow) recent_.erase(recent_.begin());
    }

    // Whether `word` after the history would say three words again that the text already said.
    bool repeats(uint32_t word) const {
        if (recent_.size() < 3 || word == noWord) return false;
        const uint32_t a = history_.first;
        const uint32_t b = history_.second;
        for (size_t i = 0; i + 2 < recent_.size(); ++i) {
            if (recent_[i] == a && recent_[i + 1] == b && recent_[i + 2] == word) return true;
        }
        return false;
    }

    // A way the word being typed may end, with its shares among the model's candidates, the
    // prompt's words that start the same way and what the prompt wrote after the word before.
    struct Option {
        std::string word;
        uint32_t id = noWord;
        double modelShare = 0;
        double promptShare = 0;
        double followerShare = 0;
    };

    // The options for the word being typed, with what the prompt gave to weigh them by.
    struct Options {
        std::vector<Option> options;
        std::vector<model::PromptWords::Match> promptMatches;
        // The prompt's share of the typed word written whole.
        double wholeShare = 0;
        double followerWeight = 0;
    };

    // How an option ranks: its shares blended by the weights and, among the options of a name, as
    // its part of all of theirs.
    struct OptionScore {
        double promptWeight = 0;
        double followerWeight = 0;
        double names = 0;

        double blended(const Option& o) const {
            return (1 - followerWeight) * ((1 - promptWeight) * o.modelShare + promptWeight * o.promptShare) +
                   followerWeight * o.followerShare;
        }
        double operator()(const Option& o) const { return names > 0 ? blended(o) / names : blended(o); }
    };

    // The rest of the word being typed, or nothing when the word is already complete: the options
    // gathered, narrowed by the rules of names, the writer's own case, figures, dates and closings,
    // and the best of them shown when it is sure enough.
    std::optional<InferenceBackendStep> completePartialWord() {
        const std::string partial = std::exchange(partialWord_, std::string());
        // A capital "I" alone after the start of a sentence is the pronoun, not the start of a word.
        if (partial == "I" && !history_.startsSentence) {
            push(state_->idOf("i"), "i");
            return std::nullopt;
        }
        const std::string lowered = asciiLowercased(partial);
        const Evaluation& evaluation = state_->cachedEvaluation(scope_, owner_, history_, lowered);
        Options gathered = gatherOptions(evaluation, partial, lowered);
        std::vector<Option>& options = gathered.options;
        const bool name = startsName(partial);
        if (name) keepNameOptions(options);
        const std::string_view beforeStem = std::string_view(visibleBefore_).substr(0, visibleBefore_.size() - partial.size());
        if (inWritersOwnCase(partial, beforeStem)) keepPromptOptions(options);
        if (confidence_.numbersInFigures) dropSpelledNumbers(options);
        if (writesShortDate(partial, beforeStem)) shortenDaysAndMonths(options);
        // A letter's closing word, whatever the model and the prompt's other words say.
        if (confidence_.closingWordsAtLineStart && partial.size() >= 4 && opensLaterLine(beforeStem)) {
            if (const std::optional<std::string_view> closing = closingWordStartingWith(lowered)) {
                options = {Option{std::string(*closing), state_->idOf(*closing), 1, 1, 1}};
            }
        }
        if (options.empty()) return stop();
        return completeWithBest(evaluation, partial, lowered, gathered, scoring(gathered, name));
    }

    // The model's candidates and, from three letters on, the prompt's words that start the same way;
    // with what the prompt wrote right after the word before.
    Options gatherOptions(const Evaluation& evaluation, const std::string& partial, const std::string& lowered) const {
        Options gathered;
        std::vector<Option>& options = gathered.options;
        if (evaluation.domainMass > 0) {
            const SuccessorIndex& model = *state_->index;
            for (const Scored& candidate : evaluation.candidates) {
                options.push_back({std::string(model.word(candidate.word)), candidate.word,
                                   candidate.probability / evaluation.domainMass, 0});
            }
        }
        if (partial.size() >= 3) {
            gathered.promptMatches = promptWords_.completions(partial, candidateCount);
            // Where the prompt wrote the typed word whole, that word may well end here too.
            gathered.wholeShare = promptWords_.wholeWordShare(partial);
        }
        for (const model::PromptWords::Match& match : gathered.promptMatches) {
            optionFor(options, asciiLowercased(match.written)).promptShare = match.share * (1 - gathered.wholeShare);
        }
        if (gathered.wholeShare > 0) optionFor(options, lowered).promptShare = gathered.wholeShare;
        // What the prompt wrote right after the word before: the more of it, the more it counts.
        const model::PromptWords::Followers followers = promptWords_.followers(lastWord_, partial, candidateCount);
        gathered.followerWeight = followers.weight / (followers.weight + confidence_.promptFollowerPrior);
        for (const model::PromptWords::Match& match : followers.matches) {
            optionFor(options, asciiLowercased(match.written)).followerShare = match.share;
        }
        return gathered;
    }

    // The option of `word`, added without shares when there is none yet.
    Option& optionFor(std::vector<Option>& options, const std::string& word) const {
        auto same = std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.word == word; });
        if (same == options.end()) same = options.insert(options.end(), Option{word, state_->idOf(word), 0, 0});
        return *same;
    }

    // One or two letters with a capital in mid-sentence start a name (two capitals are an acronym).
    bool startsName(const std::string& partial) const {
        return partial.size() <= 2 && isUppercase(partial.front()) && !history_.startsSentence &&
               !(partial.size() == 2 && isAllUppercase(partial));
    }

    // Only a word the prompt or the model writes with a capital completes a name, and each has its
    // share among those; a day or month only the model knows only after "on" where the bars say so.
    void keepNameOptions(std::vector<Option>& options) const {
        const bool datesAllowed = !confidence_.modelDatesForShortCapitalsAfterOnOnly || lastWord_ == "on";
        std::erase_if(options, [&](const Option& o) {
            const bool modelDate = isDateWord(o.word) && !promptWords_.writtenForm(o.word);
            return (modelDate && !datesAllowed) ||
                   !isUppercase(promptWords_.writtenForm(o.word).value_or(writtenForm(o.word, false)).front());
        });
    }

    // A stem in a case of the writer's own is an acronym, a name or an identifier: the model's
    // lower-case words do not complete it ("GM" to "GMAIL", "RedH" to "RedHead"), the prompt's may.
    // Nor do they complete the writer's name where a letter is signed ("Cheers, Dav" to "id").
    bool inWritersOwnCase(const std::string& partial, std::string_view beforeStem) const {
        const bool signOff = confidence_.signOffNamesFromPromptOnly && isUppercase(partial.front()) && signsOff(beforeStem);
        return (confidence_.writersCaseFromPromptOnly && hasWritersCase(partial)) || signOff;
    }

    // The prompt's words alone, on the prompt's shares.
    static void keepPromptOptions(std::vector<Option>& options) {
        std::erase_if(options, [](const Option& o) { return o.promptShare == 0 && o.followerShare == 0; });
        for (Option& o : options) o.modelShare = 0;
    }

    // A number above ten only where the prompt spelled it out.
    static void dropSpelledNumbers(std::vector<Option>& options) {
        std::erase_if(options, [](const Option& o) {
            return o.promptShare == 0 && o.followerShare == 0 && isNumberAboveTen(o.word);
        });
    }

    // In a date of a header or an attribution line a day or month is written in three letters.
    bool writesShortDate(const std::string& partial, std::string_view beforeStem) const {
        return confidence_.shortDatesInHeaderLines && partial.size() <= 3 && isUppercase(partial.front()) &&
               writesShortDates(beforeStem);
    }

    // Every day and month cut to its first three letters, one option for each cut word.
    void shortenDaysAndMonths(std::vector<Option>& options) const {
        for (Option& o : options) {
            if (!isDayOrMonth(o.word)) continue;
            o.word.resize(3);
            o.id = state_->idOf(o.word);
        }
        // "jun" of "june" and the model's own "jun" are one candidate.
        for (auto o = options.begin(); o != options.end(); ++o) {
            for (auto same = std::next(o); same != options.end();) {
                if (same->word != o->word) {
                    ++same;
                    continue;
                }
                o->modelShare += same->modelShare;
                o->promptShare += same->promptShare;
                o->followerShare += same->followerShare;
                same = options.erase(same);
            }
        }
    }

    // The prompt's words weigh in only where the prompt has words that start the same way.
    OptionScore scoring(const Options& gathered, bool name) const {
        OptionScore score{
            .promptWeight = gathered.promptMatches.empty() && gathered.wholeShare == 0 ? 0 : confidence_.promptWordWeight,
            .followerWeight = gathered.followerWeight,
            .names = 0,
        };
        if (name) {
            for (const Option& o : gathered.options) score.names += score.blended(o);
        }
        return score;
    }

    // The share a completion needs: more for one or two letters, and at a sentence's start more
    // again where the bars say so.
    double completionBar(const std::string& partial) const {
        const Confidence& confidence = confidence_;
        const double lengthBar = partial.size() == 1   ? confidence.minimumOneLetterShare
                                 : partial.size() == 2 ? confidence.minimumTwoLetterShare
                                                       : confidence.minimumCompletionShare;
        return partial.size() <= 2 && history_.startsSentence
                   ? std::max(lengthBar, confidence.minimumShortStemShareAtSentenceStart)
                   : lengthBar;
    }

    // The best option when it is sure enough; else the prompt's word, when the prompt is sure of it;
    // else the beginning that the likely options share. A whole word goes on to the next.
    std::optional<InferenceBackendStep> completeWithBest(const Evaluation& evaluation, const std::string& partial,
                                                         const std::string& lowered, const Options& gathered,
                                                         const OptionScore& score) {
        const std::vector<Option>& options = gathered.options;
        // Highest first; equal ones in word order.
        const Option& best = *std::min_element(options.begin(), options.end(), [&](const Option& a, const Option& b) {
            return score(a) != score(b) ? score(a) > score(b) : a.word < b.word;
        });
        if (best.word.size() == lowered.size()) {
            // Already a whole word: the continuation goes on from it.
            push(best.id, best.word);
            return std::nullopt;
        }
        const double share = score(best);
        const double bar = completionBar(partial);
        if (share >= bar) return completion(evaluation, partial, best.word, share, best.id, best.modelShare > 0);
        // A name, or a word the model does not know, that the prompt wrote.
        const std::vector<model::PromptWords::Match>& promptMatches = gathered.promptMatches;
        if (!promptMatches.empty() &&
            promptMatches.front().share * (1 - gathered.wholeShare) >= confidence_.minimumPromptWordShare) {
            const model::PromptWords::Match& match = promptMatches.front();
            const uint32_t id = state_->idOf(asciiLowercased(match.written));
            if (match.chosenCase || id == noWord) {
                return completion(evaluation, partial, asciiLowercased(match.written), match.share, id, false);
            }
        }
        return sharedBeginning(evaluation, partial, lowered, best, options, score, bar);
    }

    // Several likely endings: the longest beginning they share, when together they are sure
    // enough of it ("recomm" to "end" of "recommend", "recommended", "recommendation").
    // The best word itself may be that beginning ("folder" of "folder" and "folders").
    std::optional<InferenceBackendStep> sharedBeginning(const Evaluation& evaluation, const std::string& partial,
                                                        const std::string& lowered, const Option& best,
                                                        const std::vector<Option>& options, const OptionScore& score,
                                                        double bar) {
        for (size_t length = best.word.size(); length >= lowered.size() + confidence_.shortestBeginning; --length) {
            const std::string_view beginning = std::string_view(best.word).substr(0, length);
            double together = 0;
            for (const Option& o : options) {
                if (o.word.starts_with(beginning)) together += score(o);
            }
            if (together >= bar) {
                ended_ = true;
                std::optional<InferenceBackendStep> shown =
                    completion(evaluation, partial, best.word, together, noWord, best.modelShare > 0, length);
                return shown ? std::move(shown) : stop();
            }
        }
        return stop();
    }

    // The case the prompt chose for `lowered`; but a word the prompt shouted is not shouted back
    // at a writer whose `typed` word is not in capitals.
    std::optional<std::string> chosenForm(std::string_view lowered, std::string_view typed) const {
        std::optional<std::string> form = promptWords_.writtenForm(lowered);
        if (form && isAllUppercase(*form) && !isAllUppercase(typed)) return std::nullopt;
        return form;
    }

    // `word` shown after the typed `partial`, in the case the writer would write it; chosen by the
    // model or else from the prompt's words.
    // Of the word only its first `length` characters when that is given.
    std::optional<InferenceBackendStep> completion(const Evaluation& evaluation, const std::string& partial,
                                                   const std::string& word, double share, uint32_t id, bool byModel,
                                                   size_t length = std::string::npos) {
        std::string written = chosenForm(asciiLowercased(word), partial).value_or(word);
        std::string rest = written.substr(partial.size(), length == std::string::npos ? length : length - partial.size());
        // A completion shorter than this saves no keystroke: typing it is as quick as accepting it.
        if (rest.size() < confidence_.shortestCompletion) return stop();
        if (isAcronym(partial)) {
            for (char& c : rest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else if (word == "i" || word.starts_with("i'")) {
            rest = writtenForm(word, false).substr(partial.size());
        }
        InferenceBackendToken token = evaluation.candidates.empty() ? InferenceBackendToken{.text = std::move(rest)}
                                                                    : tokenFrom(evaluation, std::move(rest));
        if (!byModel) token.probability = static_cast<float>(share);
        token.candidateProbability = static_cast<float>(share);
        token.candidateEntropyNats = static_cast<float>(evaluation.domainEntropy);
        token.constrainedByTokenHealing = true;
        token.healingCompatibleProbabilityMass = static_cast<float>(evaluation.domainMass);
        token.vocabularySize = static_cast<int64_t>(state_->index->wordCount());
        push(id, asciiLowercased(word));
        visibleBefore_ += token.text;
        shown_ = true;
        return InferenceBackendStep::token(std::move(token));
    }

    std::optional<InferenceBackendStep> nextWord() {
        const Evaluation& evaluation = state_->cachedEvaluation(scope_, owner_, history_, "");
        if (evaluation.candidates.empty()) return stop();
        // The model's word alone: what the prompt wrote after the word before, a good guess for the
        // word being typed, is mostly wrong as a next word (on the keystroke benchmark's tuning
        // half about one in seven right at 0.3 or more, against one in two for the model's).
        const Scored& best = evaluation.candidates.front();
        if (best.word == state_->sentenceEnd || repeats(best.word)) return stop();
        if (confidence_.noWordAfterPathsAndIdentifiers && endsInPathOrIdentifier(visibleBefore_)) return stop();
        const std::string_view word = state_->index->word(best.word);
        std::string text;
        if (word.front() == '\'') {
            // A contraction's tail ("'s", "'ll") joins the word before it.
            if (visibleBefore_.empty() || !isWordByte(static_cast<unsigned char>(visibleBefore_.back()))) return stop();
            text = std::string(word);
        } else {
            if (needsLeadingSpace(visibleBefore_)) text = " ";
            // A word the prompt wrote with a capital keeps it.
            std::string_view before = visibleBefore_;
            while (!before.empty() && !isWordByte(static_cast<unsigned char>(before.back()))) before.remove_suffix(1);
            const std::optional<std::string> chosen = chosenForm(word, trailingWord(before));
            const std::string form = chosen.value_or(std::string(word));
            text += chosen && !history_.startsSentence ? form : writtenForm(form, history_.startsSentence);
        }
        // The first word a run shows needs more than one that follows what it already shows, and
        // more still when taking it saves one key at most ("of" right after a space).
        const Confidence& confidence = confidence_;
        const double bar = shown_             ? confidence.minimumWordProbability
                           : text.size() <= 2 ? confidence.minimumShortOpeningWordProbability
                                              : confidence.minimumOpeningWordProbability;
        // The model is not sure enough of what comes next.
        if (best.probability < bar) return stop();
        InferenceBackendToken token = tokenFrom(evaluation, std::move(text));
        push(best.word, std::string(word));
        visibleBefore_ += token.text;
        shown_ = true;
        return InferenceBackendStep::token(std::move(token));
    }

    InferenceBackendToken tokenFrom(const Evaluation& evaluation, std::string text) const {
        const std::vector<Scored>& candidates = evaluation.candidates;
        InferenceBackendToken token{
            .text = std::move(text),
            .probability = static_cast<float>(candidates.front().probability),
            .entropyNats = static_cast<float>(evaluation.entropy),
            .candidateProbability = static_cast<float>(candidates.front().probability),
            .candidateEntropyNats = static_cast<float>(evaluation.entropy),
            .vocabularySize = static_cast<int64_t>(state_->index->wordCount()),
        };
        if (candidates.size() > 1 && candidates[1].probability > 0) {
            token.top1ToTop2LogitMargin =
                static_cast<float>(std::log(candidates[0].probability) - std::log(candidates[1].probability));
        }
        return token;
    }

    std::shared_ptr<TrigramInferenceBackend::State> state_;
    std::string scope_;
    std::string owner_;
    std::optional<std::string> failure_;
    Confidence confidence_;
    std::string visibleBefore_;
    std::string partialWord_;
    model::PromptWords promptWords_{std::string_view()};
    // Whether the run shows a token already.
    bool shown_ = false;
    bool ended_ = false;
    // Whether the word being typed follows a quotation mark.
    bool quoted_ = false;
    History history_;
    std::vector<uint32_t> recent_;
    // The last word of `history_` in lower case; empty at a sentence's start.
    std::string lastWord_;
};

}  // namespace

std::shared_ptr<TrigramInferenceBackend> TrigramInferenceBackend::make(ModelCacheConfiguration configuration) {
    return make(std::move(configuration), Confidence{});
}

std::shared_ptr<TrigramInferenceBackend> TrigramInferenceBackend::make(ModelCacheConfiguration configuration,
                                                                       Confidence confidence) {
    return std::make_shared<TrigramInferenceBackend>(Private{}, std::move(configuration), confidence);
}

TrigramInferenceBackend::TrigramInferenceBackend(Private, ModelCacheConfiguration configuration, Confidence confidence)
    : state_(std::make_shared<State>(std::move(configuration), confidence)) {}

TrigramInferenceBackend::~TrigramInferenceBackend() = default;

InferenceBackendLoadResult TrigramInferenceBackend::load() {
    if (state_->index) return InferenceBackendLoadResult{.failureDescription = "The model is already loaded"};
    std::string error;
    auto manifest = ModelReleaseManifest::decode(state_->configuration.manifestJSON, &error);
    if (!manifest) return InferenceBackendLoadResult{.failureDescription = "The model release is invalid: " + error};
    if (manifest->kind() != ModelReleaseKind::trigram) {
        return InferenceBackendLoadResult{.failureDescription = "The model release " + manifest->name() + " is not a trigram model"};
    }
    ModelReleaseStore store(state_->configuration.modelsDirectory, *manifest);
    if (auto failure = store.failureForLoading()) return InferenceBackendLoadResult{.failureDescription = *failure};
    if (auto failure = state_->open(store)) {
        state_->index.reset();
        return InferenceBackendLoadResult{.failureDescription = failure};
    }
    return InferenceBackendLoadResult{.descriptor = store.descriptor()};
}

void TrigramInferenceBackend::unload() {
    state_->index.reset();
    state_->scopes.clear();
    state_->stamps = {};
}

std::unique_ptr<InferenceBackendGeneration> TrigramInferenceBackend::beginGeneration(const InferenceExecutionRequest& request) {
    return std::make_unique<TrigramGeneration>(state_, request);
}

void TrigramInferenceBackend::preserveCache(const InferenceExecutionCancellationID& cancellationID) {
    if (state_->executions.preserve(cancellationID.value)) state_->markOwned(cancellationID.value, false);
}

void TrigramInferenceBackend::invalidateCache(const std::optional<InferenceExecutionCancellationID>& cancellationID) {
    if (!cancellationID) {
        state_->scopes.clear();
        return;
    }
    if (auto scope = state_->executions.invalidate(cancellationID->value)) state_->scopes.erase(*scope);
}

void TrigramInferenceBackend::prewarm() {
    if (state_->index) state_->evaluate(History{.first = noWord, .second = state_->sentenceStart}, "");
}

uint64_t TrigramInferenceBackend::modelEvaluationCount() const { return state_->evaluations.load(); }

}  // namespace corvaline
