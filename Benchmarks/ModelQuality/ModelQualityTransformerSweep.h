#pragma once

// The confidence stop of a GGUF model, chosen on the keystroke texts. A run with a stop shows the
// tokens a run without one shows, up to the first the stop refuses: so the tokens of one run
// without a stop at every typed length of every text (cut at a floor no bar goes below) tell
// what any stop would have shown there, and each row of the sweep only replays the typing. A
// recording is kept in a file, so that a sweep over other bars does not run the model again.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Benchmarks/ModelQuality/ModelQualityKeystrokes.h"
#include "Benchmarks/ModelQuality/ModelQualityTexts.h"

namespace corvaline::model_quality {

// One shown token and the facts the backend reported for it.
struct RecordedToken {
    std::string text;
    // Its probability (while the typed word is completed, its share among the tokens that agree
    // with the word), the entropy it was chosen from and the margin of a free choice.
    float probability = 0;
    float entropyNats = 0;
    float margin = std::numeric_limits<float>::infinity();
    bool completing = false;
};

struct Recording {
    // Of each recorded text (by its index among the texts), the tokens at each typed length in bytes.
    std::vector<std::vector<std::vector<RecordedToken>>> tokens;
    // One flag a text (bytes, not bits: the recording's threads set them side by side).
    std::vector<char> recorded;
    double floor = 0;
};

// Runs the model at `modelPath` without a stop (but for `floor`) over the texts `indices` name,
// on `workers` threads with a backend each.
Recording record(const std::string& modelPath, const std::vector<TypedText>& texts, const std::vector<size_t>& indices,
                 double floor, int workers);
bool save(const Recording& recording, const std::filesystem::path& path);
std::optional<Recording> load(const std::filesystem::path& path, size_t textCount);

// A stop's bars. A token is judged by what the writer had typed: after white space the first
// token (which must begin with that space) against `opening`; inside a word the tokens that agree
// with it against `completionShort` (up to three letters typed) or `completion` (four or more);
// every other token, chosen freely, against `word`. Any token above `maximumEntropyNats`, or a
// free one with a margin below `minimumMargin`, ends the suggestion too.
struct TransformerBars {
    double word = 0.3;
    double opening = 0.3;
    double completionShort = 0.3;
    double completion = 0.3;
    double maximumEntropyNats = std::numeric_limits<double>::infinity();
    double minimumMargin = 0;

    std::string text() const;
};

// What the tokens recorded after `draft` show under `bars`, as the backend shows them: whole
// words only, and no completion of the typed word by one letter.
std::string shownUnder(const std::vector<RecordedToken>& tokens, const std::string& draft, const TransformerBars& bars);

// The texts typed with what the recording shows under `bars`, tallied by kind.
std::vector<std::pair<std::string, KeystrokeTally>> replay(const Recording& recording, const std::vector<TypedText>& texts,
                                                           const std::vector<size_t>& indices, const TransformerBars& bars);

// For each kind, the bars that save the most keystrokes at a precision of `minimumPrecision` or
// more and at most `maximumWrongPer100` wrong suggestions per 100 characters: from `start`, each
// bar in turn moved to its best value on a grid, until no move helps.
std::vector<std::pair<std::string, TransformerBars>> tune(const Recording& recording, const std::vector<TypedText>& texts,
                                                          const std::vector<size_t>& indices, TransformerBars start,
                                                          double minimumPrecision, double maximumWrongPer100);

}  // namespace corvaline::model_quality
