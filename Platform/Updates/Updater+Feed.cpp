// Reading the release feed: the part of the updater that sees bytes from the network, kept
// apart from the alerts so that it builds on its own.

#include "Platform/Updates/Updater.h"

#include <nlohmann/json.hpp>

#include <charconv>

#include "Platform/Core/JSONText.h"

namespace corvaline::updates {

using nlohmann::json;

std::optional<std::vector<uint64_t>> Updater::parsedVersion(std::string_view version) {
    std::vector<uint64_t> numbers;
    size_t offset = 0;
    for (;;) {
        size_t end = version.find('.', offset);
        std::string_view part = version.substr(offset, end == std::string_view::npos ? std::string_view::npos : end - offset);
        uint64_t number = 0;
        auto [rest, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (part.empty() || error != std::errc() || rest != part.data() + part.size()) return std::nullopt;
        numbers.push_back(number);
        if (end == std::string_view::npos) break;
        offset = end + 1;
    }
    return numbers;
}

int Updater::compareVersions(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    for (size_t index = 0; index < std::max(a.size(), b.size()); ++index) {
        const uint64_t left = index < a.size() ? a[index] : 0;
        const uint64_t right = index < b.size() ? b[index] : 0;
        if (left != right) return left < right ? -1 : 1;
    }
    return 0;
}

std::optional<std::string> Updater::latestVersion(std::string_view feed) {
    json document = jsontext::parse(feed);
    if (!document.is_object()) return std::nullopt;
    auto releases = document.find("releases");
    if (releases == document.end() || !releases->is_array()) return std::nullopt;
    std::optional<std::string> latest;
    std::optional<std::vector<uint64_t>> latestNumbers;
    for (const json& release : *releases) {
        if (!release.is_object()) continue;
        auto version = release.find("version");
        if (version == release.end() || !version->is_string()) continue;
        std::optional<std::vector<uint64_t>> numbers = parsedVersion(version->get<std::string>());
        if (!numbers) continue;
        if (!latestNumbers || compareVersions(*numbers, *latestNumbers) > 0) {
            latest = version->get<std::string>();
            latestNumbers = std::move(numbers);
        }
    }
    return latest;
}

}  // namespace corvaline::updates
