#include "Benchmarks/EndToEndKeystroke/EndToEndKeystrokeGrowthWorlds.h"

#include "Platform/Core/JSONText.h"
#include "Tests/Acceptance/AcceptanceDeskCore.h"
#include "Tests/Acceptance/AcceptanceFixtureFiles.h"

#include <nlohmann/json.hpp>

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvaline::acceptance {

namespace {

nlohmann::json* findElement(nlohmann::json& element, const auto& matches) {
    if (matches(element)) return &element;
    if (!element.contains("children")) return nullptr;
    for (auto& child : element["children"]) {
        if (auto* found = findElement(child, matches)) return found;
    }
    return nullptr;
}

// Gives every element id under `element` the suffix, so copies of one message stay apart.
void suffixIds(nlohmann::json& element, const std::string& suffix) {
    if (element.contains("id")) element["id"] = element["id"].get<std::string>() + suffix;
    if (!element.contains("children")) return;
    for (auto& child : element["children"]) suffixIds(child, suffix);
}

void moveVertically(nlohmann::json& element, double by) {
    auto& attributes = element["attributes"];
    if (attributes.contains("AXPosition")) {
        auto& point = attributes["AXPosition"]["point"];
        point[1] = point[1].get<double>() + by;
    }
    if (!element.contains("children")) return;
    for (auto& child : element["children"]) moveVertically(child, by);
}

void setValue(nlohmann::json& element, const std::string& text) {
    auto* body = findElement(element, [](const nlohmann::json& candidate) {
        return candidate.value("attributes", nlohmann::json::object()).value("AXRole", "") == "AXStaticText" &&
               candidate.value("id", "").find("body-") != std::string::npos;
    });
    if (body) (*body)["attributes"]["AXValue"] = text;
}

// The message list's messages replaced by `count` copies of its last one, the newest at its place
// and the older ones above it, as a list scrolled to its end.
void replaceMessages(nlohmann::json& root, std::size_t count) {
    auto* list = findElement(root, [](const nlohmann::json& element) { return element.value("id", "") == "message-list"; });
    if (!list) throw std::runtime_error("the fixture has no message list");
    auto& children = (*list)["children"];
    const nlohmann::json last = children.back();
    nlohmann::json messages = nlohmann::json::array();
    for (std::size_t index = 0; index < count; ++index) {
        nlohmann::json message = last;
        suffixIds(message, "-m" + std::to_string(index));
        moveVertically(message, -60.0 * static_cast<double>(count - 1 - index));
        setValue(message, "Message " + std::to_string(index) + " about the release checklist and the build");
        messages.push_back(std::move(message));
    }
    children = std::move(messages);
}

}  // namespace

std::filesystem::path writeGrowthWorld(const std::filesystem::path& directory, const GrowthFixture& growth) {
    auto json = readFixtureJSON(fixturesDirectory() / growth.fixture);
    auto* field = findElement(json["root"], [](const nlohmann::json& element) {
        return element.contains("editable") && element["editable"].value("focused", false);
    });
    if (!field) throw std::runtime_error("the fixture has no focused field");
    auto& editable = (*field)["editable"];
    if (growth.advance) editable["advance"] = *growth.advance;
    if (growth.documentViewport) editable["document"]["viewport"] = *growth.documentViewport;
    if (growth.messages) replaceMessages(json["root"], *growth.messages);
    std::filesystem::create_directories(directory);
    const auto fixture = directory / "application.json";
    std::ofstream(fixture) << jsontext::dump(json);
    // The row's own world, its fixtures found from here, with the rewritten one in place of its own.
    const auto worlds = fixturesDirectory() / "Worlds";
    auto world = readFixtureJSON(worlds / growth.world);
    const auto place = [&](nlohmann::json& entry) {
        const auto path = (worlds / entry.at("fixture").get<std::string>()).lexically_normal();
        const bool rewritten = path == (fixturesDirectory() / growth.fixture).lexically_normal();
        entry["fixture"] = rewritten ? fixture.string() : path.string();
    };
    for (auto& application : world.at("applications")) {
        if (application.contains("fixture")) place(application);
        if (application.contains("pages")) {
            for (auto& page : application["pages"]) place(page);
        }
    }
    const auto worldFile = directory / "world.json";
    std::ofstream(worldFile) << jsontext::dump(world);
    return worldFile;
}

std::string fillerText(std::size_t characters, std::size_t sentencesPerParagraph) {
    static constexpr std::array<const char*, 5> sentences = {
        "The team reviewed the plan and agreed on the next steps. ",
        "We moved the launch review to Thursday afternoon. ",
        "Please check the numbers in the second table before then. ",
        "The design notes are in the shared folder with the slides. ",
        "Nothing else is blocking the release at the moment. ",
    };
    std::string text;
    for (std::size_t index = 0; text.size() < characters; ++index) {
        text += sentences[index % sentences.size()];
        if (sentencesPerParagraph != 0 && index % sentencesPerParagraph == sentencesPerParagraph - 1) text.back() = '\n';
    }
    text.resize(characters);
    if (!text.empty()) text.back() = sentencesPerParagraph != 0 ? '\n' : ' ';
    return text;
}

}  // namespace corvaline::acceptance
