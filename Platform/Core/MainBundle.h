#pragma once

// The main bundle's information dictionary: what the application says about
// itself ("CFBundleShortVersionString", "CFBundleVersion", configuration keys).
//
//     std::optional<std::string> version = MainBundle::string("CFBundleShortVersionString");
//
// The dictionary is compiled in; the version entries come from the build.
// Tests replace it with ScopedMainBundleInfo. Any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace corvaline {

using BundleInfoValue = std::variant<std::string, int64_t, double, bool>;
using BundleInfoDictionary = std::map<std::string, BundleInfoValue, std::less<>>;

class MainBundle final {
public:
    MainBundle() = delete;

    // A copy of the dictionary in force.
    static BundleInfoDictionary infoDictionary();
    // The entry under `key`, of whatever kind.
    static std::optional<BundleInfoValue> object(std::string_view key);
    // The entry under `key` when it is present and a text.
    static std::optional<std::string> string(std::string_view key);

    // The dictionary the build compiled in.
    static BundleInfoDictionary builtInInfoDictionary();
    // Puts `dictionary` in force (nullopt restores the built-in one).
    static void replaceInfoDictionary(std::optional<BundleInfoDictionary> dictionary);
};

// Replaces the dictionary for the life of the object and restores the previous one.
class ScopedMainBundleInfo final {
public:
    explicit ScopedMainBundleInfo(BundleInfoDictionary dictionary);
    ~ScopedMainBundleInfo();
    ScopedMainBundleInfo(const ScopedMainBundleInfo&) = delete;
    ScopedMainBundleInfo& operator=(const ScopedMainBundleInfo&) = delete;

private:
    BundleInfoDictionary previous_;
};

}  // namespace corvaline
