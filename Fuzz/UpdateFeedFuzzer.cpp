// The release feed the updater fetches. The version it picks is one the feed lists, parses,
// and is not older than any other listed version; a parsed version reads back the same from
// its numbers.

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "Fuzz/FuzzSupport.h"
#include "Platform/Updates/Updater.h"

using corvaline::updates::Updater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = corvaline::fuzz::text(data, size);

    if (auto numbers = Updater::parsedVersion(input)) {
        std::string written;
        for (uint64_t number : *numbers) written += (written.empty() ? "" : ".") + std::to_string(number);
        CORVALINE_FUZZ_CHECK(Updater::parsedVersion(written) == numbers);
        CORVALINE_FUZZ_CHECK(Updater::compareVersions(*numbers, *Updater::parsedVersion(written)) == 0);
    }

    std::optional<std::string> latest = Updater::latestVersion(input);
    if (!latest) return 0;
    auto latestNumbers = Updater::parsedVersion(*latest);
    CORVALINE_FUZZ_CHECK(latestNumbers.has_value());
    const auto feed = nlohmann::json::parse(input);
    bool listed = false;
    for (const auto& release : feed.at("releases")) {
        if (!release.is_object() || !release.contains("version") || !release["version"].is_string()) continue;
        const auto& version = release["version"].get_ref<const std::string&>();
        listed = listed || version == *latest;
        if (auto numbers = Updater::parsedVersion(version)) {
            CORVALINE_FUZZ_CHECK(Updater::compareVersions(*latestNumbers, *numbers) >= 0);
        }
    }
    CORVALINE_FUZZ_CHECK(listed);
    return 0;
}
