#include "WritingAutocompleteContracts/WritingPromptText.h"

#include <cstddef>
#include <vector>

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

namespace {

// Walks a text character by character, with the character's class taken from its first scalar.
class CharacterWalk {
public:
    explicit CharacterWalk(std::string_view text) : text_(text), boundaries_(text::graphemeBoundaries(text)) {}

    bool atEnd() const { return index_ + 1 >= boundaries_.size(); }
    std::size_t offset() const { return boundaries_[index_]; }
    std::string_view character() const {
        return text_.substr(boundaries_[index_], boundaries_[index_ + 1] - boundaries_[index_]);
    }
    bool atWhiteSpace() const { return text::isWhiteSpaceCharacter(character()); }
    void advance() { ++index_; }

    void skipWhiteSpace() {
        while (!atEnd() && atWhiteSpace()) advance();
    }
    void skipWord() {
        while (!atEnd() && !atWhiteSpace()) advance();
    }

private:
    std::string_view text_;
    std::vector<std::size_t> boundaries_;
    std::size_t index_ = 0;
};

}  // namespace

int64_t WritingPromptText::wordCount(std::string_view text) {
    int64_t words = 0;
    // In ASCII text every byte is a character (CR LF is one, white space either way), so the
    // words are counted without segmenting it; its white space is the tab to the carriage return
    // and the space.
    if (text::isASCII(text)) {
        bool inWord = false;
        for (const char byte : text) {
            const bool white = byte == ' ' || (byte >= '\t' && byte <= '\r');
            if (!white && !inWord) ++words;
            inWord = !white;
        }
        return words;
    }
    CharacterWalk walk(text);
    for (walk.skipWhiteSpace(); !walk.atEnd(); walk.skipWhiteSpace()) {
        ++words;
        walk.skipWord();
    }
    return words;
}

bool WritingPromptText::containsLineBreakCharacter(std::string_view text) {
    for (CharacterWalk walk(text); !walk.atEnd(); walk.advance()) {
        if (text::isNewlineCharacter(walk.character())) return true;
    }
    return false;
}

std::string_view WritingPromptText::droppingLeadingWords(std::string_view text, int64_t count) {
    if (count <= 0) return text;
    CharacterWalk walk(text);
    for (int64_t dropped = 0; dropped < count; ++dropped) {
        walk.skipWhiteSpace();
        if (walk.atEnd()) return {};
        walk.skipWord();
    }
    walk.skipWhiteSpace();
    return walk.atEnd() ? std::string_view() : text.substr(walk.offset());
}

}  // namespace corvaline
