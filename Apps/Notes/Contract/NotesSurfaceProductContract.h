#pragma once

#include <cstdint>
#include <string>

namespace corvaline {

struct NotesSurfaceProductContract {
    std::string surfaceID;
    uint64_t revisionId = 0;
    // The note's text the suggestion continues.
    std::string userDraft;

    bool operator==(const NotesSurfaceProductContract& other) const;
};

}  // namespace corvaline
