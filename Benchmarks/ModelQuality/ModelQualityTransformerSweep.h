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
    std::vector<bool> recorded;
    double floor = 0;
};

// Runs the model at `modelPath` without a stop (but for `floor`) over the texts `indices` name,
// on `workers` threads with a backend each.
Recording record(const std::string& modelPath, const std::vector<TypedText>& texts, const std::vector<size_t>& indices,
                 double floor, int workers);
bool save(const Recording& recording, const std::filesystem::path& path);
std::optional<Recording> load(const std::filesystem::path& path, size_t textCount);

// A stop's bars: a free token below `word`, a completing one below `completion`, either above
// `maximumEntropyNats`, or a free one with a margin below `minimumMargin` ends the suggestion.
struct TransformerBars {
    double word = 0.3;
    double completion = 0.3;
    double maximumEntropyNats = std::numeric_limits<double>::infinity();
    double minimumMargin = 0;
};

std::string shownUnder(const std::vector<RecordedToken>& tokens, const TransformerBars& bars);

// The texts typed with what the recording shows under `bars`, tallied by kind.
std::vector<std::pair<std::string, KeystrokeTally>> replay(const Recording& recording, const std::vector<TypedText>& texts,
                                                           const std::vector<size_t>& indices, const TransformerBars& bars);

}  // namespace corvaline::model_quality
