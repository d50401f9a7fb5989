#include "Platform/Model/Internal/WholeWordRelease.h"

#include <algorithm>
#include <string_view>

#include "Platform/Model/Internal/PromptText.h"

namespace corvaline::model {

namespace {

bool endsInWord(std::string_view text) { return !text.empty() && isWordByte(static_cast<unsigned char>(text.back())); }

size_t characterCount(std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void WholeWordRelease::accept(InferenceBackendToken token) {
    if (silenced_ || lineEnded_) return;
    if (const size_t line = token.text.find('\n'); line != std::string::npos) {
        token.text.erase(line);
        lineEnded_ = true;
    }
    if (!token.text.empty()) {
        const std::string_view text = token.text;
        const auto boundary = std::find_if(text.begin(), text.end(), [](char c) { return !isWordByte(static_cast<unsigned char>(c)); });
        if (boundary == text.end()) {
            // All letters: the word held goes on (or a new one begins right after the prompt).
            held_.push_back(std::move(token));
        } else if (wordEnds(std::string_view(text.data(), static_cast<size_t>(boundary - text.begin())))) {
            // A token that ends in letters begins a word that may still go on.
            if (endsInWord(text)) {
                held_.push_back(std::move(token));
            } else {
                ready_.push_back(std::move(token));
            }
        }
    }
    // The line break ends the last word, and the suggestion.
    if (lineEnded_ && !silenced_) wordEnds({});
}

void WholeWordRelease::end(bool lastWordComplete) {
    if (silenced_ || lineEnded_) return;
    if (!lastWordComplete) {
        held_.clear();
        return;
    }
    wordEnds({});
}

std::optional<InferenceBackendToken> WholeWordRelease::take() {
    if (ready_.empty()) return std::nullopt;
    InferenceBackendToken token = std::move(ready_.front());
    ready_.pop_front();
    return token;
}

bool WholeWordRelease::wordEnds(std::string_view letters) {
    if (completing_ && !released_) {
        // The typed word's completion: what is held, then the letters before the boundary.
        std::string completion;
        for (const InferenceBackendToken& earlier : held_) completion += earlier.text;
        completion += letters;
        if (characterCount(completion) == 1) {
            silenced_ = true;
            held_.clear();
            ready_.clear();
            return false;
        }
    }
    releaseHeld();
    return true;
}

void WholeWordRelease::releaseHeld() {
    released_ = true;
    for (InferenceBackendToken& token : held_) ready_.push_back(std::move(token));
    held_.clear();
}

}  // namespace corvaline::model
