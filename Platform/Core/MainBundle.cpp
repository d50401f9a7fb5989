#include "Platform/Core/MainBundle.h"

#include "Platform/Core/Concurrency/ThreadSafety.h"

#include <utility>

#ifndef CORVALINE_SHORT_VERSION
#error "the build defines CORVALINE_SHORT_VERSION"
#endif
#ifndef CORVALINE_BUILD_VERSION
#error "the build defines CORVALINE_BUILD_VERSION"
#endif

namespace corvaline {

namespace {

struct Registry {
    Mutex mutex;
    BundleInfoDictionary dictionary GUARDED_BY(mutex) = MainBundle::builtInInfoDictionary();
};

Registry& registry() {
    static auto* instance = new Registry();
    return *instance;
}

}  // namespace

BundleInfoDictionary MainBundle::builtInInfoDictionary() {
    return BundleInfoDictionary{
        {"CFBundleShortVersionString", std::string(CORVALINE_SHORT_VERSION)},
        {"CFBundleVersion", std::string(CORVALINE_BUILD_VERSION)},
        // The backend's signing key is configuration; a build that has one puts it here.
        {"CorvalineBackendPublicKeyBase64", std::string()},
    };
}

BundleInfoDictionary MainBundle::infoDictionary() {
    auto& shared = registry();
    MutexLock lock(shared.mutex);
    return shared.dictionary;
}

std::optional<BundleInfoValue> MainBundle::object(std::string_view key) {
    auto& shared = registry();
    MutexLock lock(shared.mutex);
    auto found = shared.dictionary.find(key);
    if (found == shared.dictionary.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> MainBundle::string(std::string_view key) {
    auto value = object(key);
    if (!value) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&*value)) return *text;
    return std::nullopt;
}

void MainBundle::replaceInfoDictionary(std::optional<BundleInfoDictionary> dictionary) {
    auto replacement = dictionary ? std::move(*dictionary) : builtInInfoDictionary();
    auto& shared = registry();
    MutexLock lock(shared.mutex);
    shared.dictionary = std::move(replacement);
}

ScopedMainBundleInfo::ScopedMainBundleInfo(BundleInfoDictionary dictionary) : previous_(MainBundle::infoDictionary()) {
    MainBundle::replaceInfoDictionary(std::move(dictionary));
}

ScopedMainBundleInfo::~ScopedMainBundleInfo() { MainBundle::replaceInfoDictionary(std::move(previous_)); }

}  // namespace corvaline
