#include "Benchmarks/ModelQuality/ModelQualityDrafts.h"

#include "Platform/Core/JSONText.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace corvaline::model_quality {

std::optional<std::vector<Draft>> readDrafts(const std::filesystem::path& path) {
    std::ifstream input(path);
    std::stringstream text;
    text << input.rdbuf();
    const nlohmann::json document = jsontext::parse(text.str());
    if (document.is_discarded() || !document.contains("drafts")) return std::nullopt;
    std::vector<Draft> drafts;
    for (const auto& entry : document["drafts"]) {
        drafts.push_back(Draft{.kind = entry.at("kind"),
                               .prompt = entry.at("prompt"),
                               .draft = entry.at("draft"),
                               .accept = entry.at("accept").get<std::vector<std::string>>()});
    }
    return drafts;
}

}  // namespace corvaline::model_quality
