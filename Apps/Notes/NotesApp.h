#pragma once

// Notes' row of the app table, and its host's bundle identifier; the row's app is
// Runtime/NotesRuntimeApp.h.

#include <memory>
#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct NotesApp {
    NotesApp() = delete;

    static constexpr std::string_view bundleId = "com.apple.Notes";

    // The row of the app table.
    static SupportedApp row();

    static std::shared_ptr<RuntimeApp> runtimeApp(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

}  // namespace corvaline
