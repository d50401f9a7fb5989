#include "Benchmarks/ModelQuality/ModelQualityTransformerSweep.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>

#include "Platform/Model/LlamaCppInferenceBackend.h"

namespace corvaline::model_quality {

namespace {

// Visible tokens a suggestion shows at most, as the keystroke report asks for.
constexpr int64_t suggestionTokens = 8;

// A letter, digit or apostrophe of a word, in any script (as the backends count them).
bool isWordByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '\'' || b >= 0x80;
}

size_t characterLength(const std::string& text, size_t at) {
    size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end - at;
}

std::string hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out.empty() ? "-" : out;
}

std::string unhex(const std::string& text) {
    if (text == "-") return {};
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace

Recording record(const std::string& modelPath, const std::vector<TypedText>& texts, const std::vector<size_t>& indices,
                 double floor, int workers) {
    Recording recording;
    recording.floor = floor;
    recording.tokens.resize(texts.size());
    recording.recorded.assign(texts.size(), 0);
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    auto work = [&] {
        auto backend = LlamaCppInferenceBackend::makeForFile(
            modelPath,
            {.stop = {.minimumTokenProbability = floor}, .threads = 1, .contextTokens = 4096, .maximumScopes = 2, .wholeWords = false});
        if (backend->load().failureDescription) return;
        uint64_t counter = 0;
        for (size_t n = next++; n < indices.size(); n = next++) {
            const size_t index = indices[n];
            const TypedText& text = texts[index];
            std::vector<std::vector<RecordedToken>>& positions = recording.tokens[index];
            positions.assign(text.text.size() + 1, {});
            const std::string scope = "record-" + std::to_string(index);
            for (size_t at = characterLength(text.text, 0); at < text.text.size(); at += characterLength(text.text, at)) {
                const std::string draft = text.text.substr(0, at);
                const InferenceExecutionRequest request{.prompt = text.promptPrefix + draft,
                                                        .requiredPromptSuffix = draft,
                                                        .maximumTokenCount = suggestionTokens,
                                                        .cacheScope = InferenceCacheScope(scope),
                                                        .cancellationID = {"record-" + std::to_string(++counter)}};
                auto generation = backend->beginGeneration(request);
                for (int64_t count = 0; count < suggestionTokens; ++count) {
                    std::optional<InferenceBackendStep> step = generation->next([] {});
                    const auto* token = step ? std::get_if<InferenceBackendToken>(&step->value) : nullptr;
                    if (!token || token->text.empty()) break;
                    positions[at].push_back({.text = token->text,
                                             .probability = token->candidateProbability.value_or(0),
                                             .entropyNats = token->candidateEntropyNats.value_or(0),
                                             .margin = token->constrainedByTokenHealing
                                                           ? std::numeric_limits<float>::infinity()
                                                           : token->top1ToTop2LogitMargin.value_or(std::numeric_limits<float>::infinity()),
                                             .completing = token->constrainedByTokenHealing});
                }
                generation->finish(InferenceExecutionStatus::completed);
            }
            backend->invalidateCache(std::nullopt);
            recording.recorded[index] = 1;
            const size_t finished = ++done;
            if (finished % 50 == 0) std::fprintf(stderr, "recorded %zu of %zu texts\n", finished, indices.size());
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < std::max(workers, 1); ++i) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
    return recording;
}

bool save(const Recording& recording, const std::filesystem::path& path) {
    std::ofstream out(path);
    out << "floor " << recording.floor << "\n";
    for (size_t index = 0; index < recording.tokens.size(); ++index) {
        if (!recording.recorded[index]) continue;
        out << "text " << index << " " << recording.tokens[index].size() << "\n";
        for (size_t at = 0; at < recording.tokens[index].size(); ++at) {
            const auto& tokens = recording.tokens[index][at];
            if (tokens.empty()) continue;
            out << at << " " << tokens.size();
            for (const RecordedToken& token : tokens) {
                out << " " << hex(token.text) << " " << token.probability << " " << token.entropyNats << " "
                    << (std::isinf(token.margin) ? -1.0f : token.margin) << " " << (token.completing ? 1 : 0);
            }
            out << "\n";
        }
    }
    return static_cast<bool>(out);
}

std::optional<Recording> load(const std::filesystem::path& path, size_t textCount) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    Recording recording;
    recording.tokens.resize(textCount);
    recording.recorded.assign(textCount, 0);
    std::string word;
    in >> word >> recording.floor;
    size_t current = textCount;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        if (line.starts_with("text ")) {
            size_t size = 0;
            fields >> word >> current >> size;
            if (current >= textCount) return std::nullopt;
            recording.tokens[current].assign(size, {});
            recording.recorded[current] = 1;
            continue;
        }
        size_t at = 0, count = 0;
        fields >> at >> count;
        if (current >= textCount || at >= recording.tokens[current].size()) return std::nullopt;
        for (size_t i = 0; i < count; ++i) {
            RecordedToken token;
            std::string text;
            int completing = 0;
            fields >> text >> token.probability >> token.entropyNats >> token.margin >> completing;
            token.text = unhex(text);
            if (token.margin < 0) token.margin = std::numeric_limits<float>::infinity();
            token.completing = completing != 0;
            recording.tokens[current][at].push_back(std::move(token));
        }
    }
    return recording;
}

std::string TransformerBars::text() const {
    char line[96];
    std::snprintf(line, sizeof(line), "%.2f %.2f %.2f %.2f %4.1f %.1f", word, opening, completionShort, completion,
                  maximumEntropyNats, minimumMargin);
    return line;
}

std::string shownUnder(const std::vector<RecordedToken>& tokens, const std::string& draft, const TransformerBars& bars) {
    size_t stem = 0;
    while (stem < draft.size() && isWordByte(draft[draft.size() - 1 - stem])) ++stem;
    const bool afterBlank = !draft.empty() && std::string_view(" \t\n\r\f\v").find(draft.back()) != std::string_view::npos;
    std::string shown;
    size_t cut = tokens.size();
    for (size_t i = 0; i < tokens.size(); ++i) {
        const RecordedToken& token = tokens[i];
        const double bar = !token.completing ? bars.word
                           : afterBlank      ? (i == 0 ? bars.opening : bars.word)
                           : stem <= 3       ? bars.completionShort
                                             : bars.completion;
        if (token.probability < bar || token.entropyNats > bars.maximumEntropyNats ||
            (!token.completing && token.margin < bars.minimumMargin)) {
            cut = i;
            break;
        }
        shown += token.text;
    }
    // As the backend shows them (Internal/WholeWordRelease.h): one line; a word the refused token goes on
    // with is not shown. Where the recording itself ends, what came next is not known, and the
    // word stays.
    const auto inWord = [](const std::string& text) { return !text.empty() && isWordByte(text.back()); };
    // It ends at a line break, which also ends the word before it.
    if (const size_t line = shown.find('\n'); line != std::string::npos) {
        shown.erase(line);
        cut = tokens.size();
    }
    if (cut < tokens.size() && inWord(shown) && !tokens[cut].text.empty() && isWordByte(tokens[cut].text.front())) {
        while (inWord(shown)) shown.pop_back();
    }
    // Nor a completion of the typed word by one letter.
    if (stem > 0) {
        size_t letters = 0;
        while (letters < shown.size() && isWordByte(shown[letters])) ++letters;
        if (letters > 0 && characterLength(shown, 0) == letters) return {};
    }
    return shown;
}

std::vector<std::pair<std::string, KeystrokeTally>> replay(const Recording& recording, const std::vector<TypedText>& texts,
                                                           const std::vector<size_t>& indices, const TransformerBars& bars) {
    std::map<std::string, KeystrokeTally> tallies;
    for (size_t index : indices) {
        if (!recording.recorded[index]) continue;
        const auto& positions = recording.tokens[index];
        const Suggest suggest = [&](const std::string&, const std::string& draft, const std::string&, double& latencyMs) {
            latencyMs = 0;
            return draft.size() < positions.size() ? shownUnder(positions[draft.size()], draft, bars) : std::string();
        };
        tallies[texts[index].kind].add(typeText(texts[index], "replay-" + std::to_string(index), suggest));
    }
    return {tallies.begin(), tallies.end()};
}

}  // namespace corvaline::model_quality

namespace corvaline::model_quality {

std::vector<std::pair<std::string, TransformerBars>> tune(const Recording& recording, const std::vector<TypedText>& texts,
                                                          const std::vector<size_t>& indices, TransformerBars start,
                                                          double minimumPrecision, double maximumWrongPer100) {
    std::map<std::string, std::vector<size_t>> byKind;
    for (size_t index : indices) byKind[texts[index].kind].push_back(index);
    std::vector<std::pair<std::string, TransformerBars>> chosen;
    for (const auto& [kind, indicesOfKind] : byKind) {
        // A lambda cannot capture a structured binding in clang 14.
        const std::vector<size_t>& own = indicesOfKind;
        // Savings and wrong suggestions trade against each other: each bar is moved in turn to
        // its best value for savings less `price` times the wrong suggestions per 100 characters,
        // for several prices, and the best row that keeps to both limits is kept. (Moving one bar
        // at a time under the limits themselves stops where lowering one bar would need raising
        // another.)
        auto tallyOf = [&](const TransformerBars& bars) {
            const auto tallies = replay(recording, texts, own, bars);
            return tallies.empty() ? KeystrokeTally{} : tallies.front().second;
        };
        auto keeps = [&](const KeystrokeTally& tally) {
            return tally.precision() >= minimumPrecision && tally.wrongPer100Characters() <= maximumWrongPer100;
        };
        const std::vector<double> probabilities = {0.2, 0.25, 0.3, 0.35, 0.4, 0.45, 0.5, 0.55, 0.6, 0.65,
                                                   0.7, 0.75, 0.8, 0.85, 0.9, 0.95, 0.99};
        const std::vector<double> entropies = {0.5, 1, 1.5, 2, 2.5, 3, 4, std::numeric_limits<double>::infinity()};
        const std::vector<double> margins = {0, 0.5, 1, 1.5, 2, 2.5, 3, 4};
        TransformerBars best = start;
        double bestSavings = keeps(tallyOf(start)) ? tallyOf(start).savings() : -1;
        for (double price : {0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0}) {
            auto worth = [&](const KeystrokeTally& tally) {
                const double precisionShortfall = std::max(0.0, minimumPrecision - tally.precision());
                return 100 * tally.savings() - price * tally.wrongPer100Characters() - 1000 * precisionShortfall;
            };
            TransformerBars current = start;
            double currentWorth = worth(tallyOf(current));
            for (int round = 0; round < 6; ++round) {
                bool moved = false;
                for (int bar = 0; bar < 6; ++bar) {
                    const std::vector<double>& values = bar < 4 ? probabilities : bar == 4 ? entropies
                                                                                           : margins;
                    for (double value : values) {
                        TransformerBars trial = current;
                        double* field[] = {&trial.word, &trial.opening, &trial.completionShort, &trial.completion,
                                           &trial.maximumEntropyNats, &trial.minimumMargin};
                        *field[bar] = value;
                        const KeystrokeTally tally = tallyOf(trial);
                        const double trialWorth = worth(tally);
                        if (keeps(tally) && tally.savings() > bestSavings) {
                            best = trial;
                            bestSavings = tally.savings();
                        }
                        if (trialWorth > currentWorth + 1e-9) {
                            current = trial;
                            currentWorth = trialWorth;
                            moved = true;
                        }
                    }
                }
                if (!moved) break;
            }
        }
        chosen.emplace_back(kind, best);
    }
    return chosen;
}

}  // namespace corvaline::model_quality
