#include "Tests/Acceptance/AcceptanceFixtureFiles.h"

#include "Platform/Core/JSONText.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvaline::acceptance {

nlohmann::json readFixtureJSON(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    std::stringstream contents;
    contents << file.rdbuf();
    return jsontext::parseOrThrow(contents.str());
}

std::vector<ScriptedInferenceAnswer> loadModelScript(const std::filesystem::path& file) {
    const auto json = readFixtureJSON(file);
    std::vector<ScriptedInferenceAnswer> answers;
    for (const auto& entry : json.at("answers")) {
        answers.push_back({.promptEnding = entry.at("promptEnding").get<std::string>(),
                           .answer = entry.at("answer").get<std::string>()});
    }
    return answers;
}

std::string worldWithFreshProcesses(const std::filesystem::path& source, const std::function<int32_t()>& nextProcess) {
    auto json = readFixtureJSON(source);
    const auto absolute = [&](nlohmann::json& entry) {
        entry["fixture"] = (source.parent_path() / entry.at("fixture").get<std::string>()).lexically_normal().string();
    };
    for (auto& application : json.at("applications")) {
        application["processIdentifier"] = nextProcess();
        if (application.contains("fixture")) absolute(application);
        if (application.contains("pages")) {
            for (auto& page : application["pages"]) absolute(page);
        }
    }
    return jsontext::dump(json);
}

std::string applicationUnderProcess(const std::filesystem::path& file, int32_t process) {
    auto json = readFixtureJSON(file);
    json["application"]["processIdentifier"] = process;
    return jsontext::dump(json);
}

}  // namespace corvaline::acceptance
