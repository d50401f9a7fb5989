#pragma once

// The drafts of drafts.json that the quality report judges the engines on, each with the
// continuations a person would accept. Read in a source of its own (ModelQualityDrafts.cpp),
// apart from the engines.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::model_quality {

struct Draft {
    std::string kind;
    std::string prompt;
    std::string draft;
    std::vector<std::string> accept;

    bool endsMidWord() const {
        return !draft.empty() && std::isalpha(static_cast<unsigned char>(draft.back())) &&
               std::all_of(accept.begin(), accept.end(), [](const std::string& a) { return !a.empty() && a.front() != ' '; });
    }
};

// The file's drafts; absent when it cannot be read or holds no "drafts".
std::optional<std::vector<Draft>> readDrafts(const std::filesystem::path& path);

}  // namespace corvaline::model_quality
