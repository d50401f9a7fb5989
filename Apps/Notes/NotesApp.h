#pragma once

// Notes' row of the app table, and its host's bundle identifier; the
// parts the row names are its source's:
// The runtime adapter factory of the Notes row (NotesRuntime).
// The product adapter factory of the Notes row: Notes' product context adapter over the plain-text
// writing adapter; the writing-ready event carries the adapter's context diagnostics.

#include <memory>
#include <string_view>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

struct NotesApp {
    NotesApp() = delete;

    static constexpr std::string_view bundleId = "com.apple.Notes";

    // The row of the app table.
    static SupportedApp row();

    static std::shared_ptr<RuntimeAdapter> runtimeAdapter(const SupportedApp& app, const AppRuntimeInputs& inputs);
};

}  // namespace corvaline
