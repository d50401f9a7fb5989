#include "Benchmarks/ModelQuality/ModelQualityTexts.h"

#include "Platform/Core/JSONText.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace corvaline::model_quality {

std::string chatPromptPrefix(const std::vector<std::pair<std::string, std::string>>& turns) {
    if (turns.empty()) return {};
    std::string prefix;
    for (size_t i = 0; i < turns.size(); ++i) {
        if (i > 0) prefix += '\n';
        prefix += turns[i].first + ": " + turns[i].second;
    }
    return prefix + "\n\nMe: ";
}

std::string mailReplyPromptPrefix(const std::string& subject, const std::string& sender, const std::string& message) {
    std::string prefix;
    if (!subject.empty()) prefix += "Subject: " + subject + "\n\n";
    if (!sender.empty()) prefix += "From: " + sender + "\n";
    return prefix + "Message:\n" + message + "\n\nReply:\n";
}

std::optional<std::vector<TypedText>> readChats(const std::filesystem::path& path) {
    std::ifstream input(path);
    if (!input) return std::nullopt;
    std::vector<TypedText> texts;
    std::vector<std::pair<std::string, std::string>> turns;
    for (std::string line; std::getline(input, line);) {
        if (line.starts_with("#")) continue;
        if (line.empty()) {
            turns.clear();
            continue;
        }
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string speaker = line.substr(0, colon);
        std::string text = line.substr(colon + 2);
        if (speaker == "Me") texts.push_back({.kind = "chat", .promptPrefix = chatPromptPrefix(turns), .text = text});
        turns.emplace_back(std::move(speaker), std::move(text));
    }
    return texts;
}

std::optional<std::vector<TypedText>> readMailReplies(const std::filesystem::path& path) {
    std::ifstream input(path);
    if (!input) return std::nullopt;
    std::stringstream text;
    text << input.rdbuf();
    const nlohmann::json document = jsontext::parse(text.str());
    if (document.is_discarded() || !document.contains("texts")) return std::nullopt;
    std::vector<TypedText> texts;
    for (const auto& entry : document["texts"]) {
        texts.push_back({.kind = "email",
                         .promptPrefix = mailReplyPromptPrefix(entry.at("subject"), entry.at("sender"), entry.at("message")),
                         .text = entry.at("text")});
    }
    return texts;
}

}  // namespace corvaline::model_quality
