#pragma once

// What a transformer's run shows of the tokens its stop let through. A token whose text ends
// inside a word is held until the word ends (the next token begins with white space or
// punctuation, or the model ends the text), so a suggestion never stops half way through a word
// that the model itself would have gone on with: a ghost "fir" for "firm" reads as a wrong word.
// And a run that completes the word being typed with one letter shows nothing: Tab would cost the
// key the letter costs, so such a ghost could only be wrong. A suggestion ends at a line break:
// ghost text is one line after the caret, and in a chat the break would send the message.
//
//     model::WholeWordRelease release(/*completingTypedWord=*/true);
//     release.accept(token);                      // each token the stop let through
//     while (auto shown = release.take()) ...     // the tokens whose words are whole
//     release.end(/*lastWordComplete=*/false);    // the stop refused a token that went on with the word

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Model/InferenceBackend.h"

namespace corvaline::model {

class WholeWordRelease {
public:
    // `completingTypedWord`: the prompt ends inside a word the writer is typing, and the run's
    // first letters complete it.
    explicit WholeWordRelease(bool completingTypedWord) : completing_(completingTypedWord) {}

    // A token the stop let through, in order.
    void accept(InferenceBackendToken token);
    // The run chose its last token. `lastWordComplete`: the word held last ended there (the
    // model ended the text, or the token refused after it began with white space or
    // punctuation); otherwise what is held goes.
    void end(bool lastWordComplete);
    // The next token ready to be shown, in order.
    std::optional<InferenceBackendToken> take();
    // The run's completion of the typed word was one letter: it shows nothing at all.
    bool silenced() const { return silenced_; }
    // A token broke the line: what came before it is all the run shows.
    bool lineEnded() const { return lineEnded_; }

private:
    // The word held ends after `letters` (a token's letters before its first other byte); false
    // when that silences the run.
    bool wordEnds(std::string_view letters);
    void releaseHeld();

    bool completing_;
    bool released_ = false;
    bool silenced_ = false;
    bool lineEnded_ = false;
    std::deque<InferenceBackendToken> held_;
    std::deque<InferenceBackendToken> ready_;
};

}  // namespace corvaline::model
