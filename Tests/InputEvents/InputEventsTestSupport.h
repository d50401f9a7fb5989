#pragma once

// Helpers shared by the input event tests.

#include "Platform/EventServices/ApplicationBundle.h"
#include "Platform/EventServices/Event.h"

#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline::testing {

// The capture fences are process-wide; every test takes process identifiers nobody else used,
// and resolves every physical-input capture it records before it ends (an open capture anywhere
// unsettles every snapshot).
inline int32_t freshProcessIdentifier() {
    static std::atomic<int32_t> next{100'000};
    return next.fetch_add(1);
}

// A key-down for a key code, with flags and the text the key produces, addressed to a process.
inline eventservices::Event keyDown(uint16_t keyCode, uint64_t flags, std::u16string_view characters,
                                    std::optional<int32_t> targetProcess = std::nullopt) {
    auto event = eventservices::Event::keyboard(eventservices::EventType::keyDown, keyCode, flags,
                                                characters);
    if (targetProcess) {
        event.setIntegerField(eventservices::EventField::targetProcessIdentifier, *targetProcess);
    }
    return event;
}

// An application bundle in a fresh temporary directory, installed as the main bundle while it
// lives: an executable and its signature resources that a test can modify, replace or delete.
struct TemporaryBundleFiles {
    explicit TemporaryBundleFiles(std::string_view directoryPrefix) {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / (std::string(directoryPrefix) + "-XXXXXX")).string();
        root = mkdtemp(pattern.data());
        executable = root / "bin" / "CorvalineApp";
        resources = root / eventservices::ApplicationBundle::codeSignatureResourcesPath;
        fs::create_directories(executable.parent_path());
        fs::create_directories(resources.parent_path());
        std::ofstream(executable) << "build 1";
        std::ofstream(resources) << "signed 1";
        eventservices::ApplicationBundle::setMainForTesting(
            eventservices::ApplicationBundle(executable.string(), root.string()));
    }
    ~TemporaryBundleFiles() {
        eventservices::ApplicationBundle::setMainForTesting(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    TemporaryBundleFiles(const TemporaryBundleFiles&) = delete;
    TemporaryBundleFiles& operator=(const TemporaryBundleFiles&) = delete;

    std::filesystem::path root;
    std::filesystem::path executable;
    std::filesystem::path resources;
};

}  // namespace corvaline::testing
