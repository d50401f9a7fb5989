#pragma once

// The parts an app's row hands the runtime (Application/AppCatalog/SupportedApps.h): the surface
// reader and the output executor, beside what every runtime adapter factory is given
// (AppRuntimeInputs.h). An app's folder
// makes its reader and executor over one surface adapter of its own type; past these structs the
// runtime sees only the type-erased reads and the two output roles. Main thread only.
//
// The header stays clear of the runtime's engine, so that an app's parts compile with only its own
// adapters: the two readers are spelled here as the engine's synchronous forms.

#include <any>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "Accessibility/AXUIElement.h"
#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/AppRuntimeInputs.h"
#include "Application/Runtime/Pipeline/RuntimeProductReadOf.h"
#include "Application/Runtime/Pipeline/RuntimeSurfaceContracts.h"
#include "SuggestionHandoff/SuggestionSurfaceInjecting.h"
#include "SuggestionHandoff/SuggestionSurfaceRendering.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// The root the output executor draws over and types into: none while no process is named.
struct AppExecutorRoot {
    std::function<std::optional<AXUIElement>()> provider;
};

// The two reads the runtime makes of the app's surface, boxed for it, and the surface adapter
// they read through.
struct AppSurfaceReader {
    using ContractsReader =
        std::function<std::optional<RuntimeSurfaceContracts>(const std::optional<AXUIElement>& root, uint64_t revisionId)>;
    using SuggestionSurfaceReader =
        std::function<std::optional<SuggestionSurfaceState>(const std::optional<AXUIElement>& root, uint64_t revisionId)>;

    ContractsReader contracts;
    SuggestionSurfaceReader suggestionSurface;
    std::any surfaceAdapter;

    // Both reads through copies of `surfaceAdapter`; the contracts carry `fields` as their
    // diagnostic fields.
    template <class Contract, class SurfaceAdapter>
    static AppSurfaceReader of(SurfaceAdapter surfaceAdapter, typename RuntimeProductReadOf<Contract>::FieldsOf fields) {
        AppSurfaceReader reader;
        reader.contracts = [surfaceAdapter, fields](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return runtimeSurfaceContracts(surfaceAdapter.surfaceContracts(root, revisionId), fields);
        };
        reader.suggestionSurface = [surfaceAdapter](const std::optional<AXUIElement>& root, uint64_t revisionId) {
            return surfaceAdapter.suggestionSurfaceState(root, revisionId);
        };
        reader.surfaceAdapter = std::move(surfaceAdapter);
        return reader;
    }

    // The same, with the diagnostic fields of most apps: the product's own as
    // `Diagnostics::productFields` gives them, then the surface's.
    template <class Contract, class Diagnostics, class SurfaceAdapter>
    static AppSurfaceReader of(SurfaceAdapter surfaceAdapter) {
        return of<Contract>(std::move(surfaceAdapter), &productThenSurfaceFields<Diagnostics, Contract>);
    }

    // The reader's surface adapter. Only the app's own executor factory asks, with its own type:
    // another type is a wiring fault, and the process stops.
    template <class SurfaceAdapter>
    const SurfaceAdapter& adapter() const {
        const SurfaceAdapter* adapter = std::any_cast<SurfaceAdapter>(&surfaceAdapter);
        if (!adapter) {
            std::fputs("corvaline: an output executor was given another app's surface adapter\n", stderr);
            std::abort();
        }
        return *adapter;
    }
};

// The output executor in its two roles.
struct AppOutputExecutor {
    std::shared_ptr<SuggestionSurfaceRendering> renderer;
    std::shared_ptr<SuggestionSurfaceInjecting> injector;

    template <class Executor>
    static AppOutputExecutor of(const std::shared_ptr<Executor>& executor) {
        return AppOutputExecutor{.renderer = executor, .injector = executor};
    }
};

}  // namespace corvaline
