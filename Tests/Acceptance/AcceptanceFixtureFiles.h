#pragma once

// The acceptance fixtures' JSON files, read and rewritten for one run: the model scripts, the
// worlds and the application fixtures. Only this source compiles the JSON library, so the desk
// and the tests stay lighter to build.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Model/ScriptedInferenceBackend.h"

namespace corvaline::acceptance {

// A fixture file as JSON; throws with the path when it cannot be read or parsed.
nlohmann::json readFixtureJSON(const std::filesystem::path& path);

// "answers": [{"promptEnding": "...", "answer": "..."}], one file per surface under Models/.
std::vector<ScriptedInferenceAnswer> loadModelScript(const std::filesystem::path& file);

// The world file at `source` with every application under a process identifier from
// `nextProcess`, and the paths of its fixtures and pages made absolute.
std::string worldWithFreshProcesses(const std::filesystem::path& source, const std::function<int32_t()>& nextProcess);

// The application fixture at `file` with its application under `process`.
std::string applicationUnderProcess(const std::filesystem::path& file, int32_t process);

}  // namespace corvaline::acceptance
