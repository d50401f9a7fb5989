#include "Platform/Model/Internal/PromptWords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Platform/Model/Internal/PromptText.h"

namespace corvaline::model {

namespace {

// How many words back an occurrence weighs half as much as the last word.
constexpr double recencyHalfLife = 100;

// The labels the writing surfaces lay a prompt out with; they are nobody's words.
constexpr std::array<std::string_view, 9> layoutLabels = {"Subject", "From", "Message", "Reply", "Response",
                                                          "Forward", "Me", "User", "Assistant"};

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
char lowered(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

std::string loweredText(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = lowered(c);
    return result;
}

struct Occurrence {
    std::string_view text;
    bool startsSentence = false;
    bool label = false;
};

}  // namespace

PromptWords::PromptWords(std::string_view prompt) {
    std::vector<Occurrence> occurrences;
    bool sentenceStart = true;
    size_t at = 0;
    while (at < prompt.size()) {
        const unsigned char c = static_cast<unsigned char>(prompt[at]);
        if (!isWordByte(c)) {
            if (c == '.' || c == '!' || c == '?' || c == '\n') sentenceStart = true;
            ++at;
            continue;
        }
        size_t end = at;
        while (end < prompt.size() && isWordByte(static_cast<unsigned char>(prompt[end]))) ++end;
        std::string_view word = prompt.substr(at, end - at);
        while (!word.empty() && word.back() == '\'') word.remove_suffix(1);
        while (!word.empty() && word.front() == '\'') word.remove_prefix(1);
        const bool lineStart = at == 0 || prompt[at - 1] == '\n';
        const bool label = lineStart && end < prompt.size() && prompt[end] == ':';
        if (!word.empty()) occurrences.push_back({word, sentenceStart, label});
        sentenceStart = label;
        at = end;
    }
    for (size_t i = 0; i < occurrences.size(); ++i) {
        const Occurrence& occurrence = occurrences[i];
        if (occurrence.label && std::find(layoutLabels.begin(), layoutLabels.end(), occurrence.text) != layoutLabels.end()) {
            continue;
        }
        const double distance = static_cast<double>(occurrences.size() - 1 - i);
        const double weight = std::exp2(-distance / recencyHalfLife);
        const std::string key = loweredText(occurrence.text);
        if (i > 0 && !occurrence.startsSentence && !occurrences[i - 1].label) {
            followers_[loweredText(occurrences[i - 1].text)][key] += weight;
        }
        Entry& entry = entries_[key];
        entry.weight += weight;
        entry.latest = std::string(occurrence.text);
        const std::string_view text = occurrence.text;
        const bool innerCapital = std::any_of(text.begin() + 1, text.end(), [](char c) { return isUpper(c); });
        const bool allLower = std::none_of(text.begin(), text.end(), [](char c) { return isUpper(c); });
        // A sentence's first word is capitalised whatever it is; a speaker's label is a name.
        if (allLower) {
            entry.chosenForm.reset();
        } else if (innerCapital || !occurrence.startsSentence || occurrence.label) {
            entry.chosenForm = std::string(text);
        }
    }
}

std::vector<PromptWords::Match> PromptWords::completions(std::string_view stem, size_t limit) const {
    std::vector<Match> matches;
    if (stem.empty()) return matches;
    const std::string key = loweredText(stem);
    double total = 0;
    std::vector<std::pair<const std::string*, const Entry*>> found;
    for (const auto& [word, entry] : entries_) {
        if (word.size() <= key.size() || !word.starts_with(key)) continue;
        total += entry.weight;
        found.emplace_back(&word, &entry);
    }
    // Equal weights in word order, so the order never depends on the map's.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.second->weight != b.second->weight ? a.second->weight > b.second->weight : *a.first < *b.first;
    });
    for (size_t i = 0; i < found.size() && i < limit; ++i) {
        matches.push_back({.written = found[i].second->chosenForm.value_or(found[i].second->latest),
                           .share = found[i].second->weight / total,
                           .chosenCase = found[i].second->chosenForm.has_value()});
    }
    return matches;
}

std::optional<PromptWords::Match> PromptWords::completion(std::string_view stem) const {
    std::vector<Match> matches = completions(stem, 1);
    if (matches.empty()) return std::nullopt;
    return std::move(matches.front());
}

double PromptWords::wholeWordShare(std::string_view stem) const {
    if (stem.empty()) return 0;
    const std::string key = loweredText(stem);
    auto self = entries_.find(key);
    if (self == entries_.end()) return 0;
    double total = 0;
    for (const auto& [word, entry] : entries_) {
        if (word.starts_with(key)) total += entry.weight;
    }
    return self->second.weight / total;
}

std::optional<std::string> PromptWords::writtenForm(std::string_view lowered) const {
    auto found = entries_.find(std::string(lowered));
    if (found == entries_.end()) return std::nullopt;
    return found->second.chosenForm;
}

PromptWords::Followers PromptWords::followers(std::string_view previous, std::string_view stem, size_t limit) const {
    Followers result;
    auto after = followers_.find(loweredText(previous));
    if (after == followers_.end()) return result;
    const std::string key = loweredText(stem);
    std::vector<std::pair<const std::string*, double>> found;
    for (const auto& [word, weight] : after->second) {
        if (!word.starts_with(key)) continue;
        result.weight += weight;
        found.emplace_back(&word, weight);
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : *a.first < *b.first; });
    for (size_t i = 0; i < found.size() && i < limit; ++i) {
        const Entry& entry = entries_.at(*found[i].first);
        result.matches.push_back({.written = entry.chosenForm.value_or(*found[i].first),
                                  .share = found[i].second / result.weight,
                                  .chosenCase = entry.chosenForm.has_value()});
    }
    return result;
}

}  // namespace corvaline::model
