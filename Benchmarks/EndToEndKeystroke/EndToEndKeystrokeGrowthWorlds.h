#pragma once

// Worlds for the keystroke benchmark's growth rows: an acceptance row's world with one of its
// application fixtures rewritten for a long draft, a long conversation or a long document. The
// simulated fields do not scroll, so a long draft's field gets a narrow advance; a long document's
// page shows a column of a few lines and scrolls the caret's line into it. Only this source
// compiles the JSON library.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace corvaline::acceptance {

struct GrowthFixture {
    std::filesystem::path world;    // under Worlds/
    std::filesystem::path fixture;  // relative to the fixtures directory
    // The focused field's fixed advance.
    std::optional<double> advance{};
    // The document's page shows a column this many points high and scrolls the caret into it.
    std::optional<double> documentViewport{};
    // The message list holds this many messages in place of its own, when set (Slack).
    std::optional<std::size_t> messages{};
};

// Writes the fixture, rewritten, and the world that runs it into `directory`; answers the world's
// path.
std::filesystem::path writeGrowthWorld(const std::filesystem::path& directory, const GrowthFixture& fixture);

// Sentences of ordinary prose, `characters` long (ASCII, one character a byte), ending with a space;
// with paragraphs, a line feed ends every so many sentences and the text instead.
std::string fillerText(std::size_t characters, std::size_t sentencesPerParagraph = 0);

}  // namespace corvaline::acceptance
