#pragma once

// The table of the apps Corvaline serves: one row per app, in the router's order, holding
// everything that tells two apps apart in value (ids, the host process it lives in, names,
// namespaces, delays) and the factory its own folder gives for the rest: the app as the runtime
// serves it (Application/Runtime/App/RuntimeApp.h), its surface reading, output, product and hooks in
// one object. The profile registry, the runtime and the entry all read their app's values from
// here.
//
// A runtime host is an application process the system attaches to; several rows can live in one
// host (each browser carries Gmail, Google Docs and ChatGPT, the OpenAI desktop app ChatGPT and
// Codex). A row names its host's bundle identifier and name; the hosts are those of the rows.
//
// The rows are the apps' own (Apps/<App>/), listed above the runtime (AppTable/SupportedAppTable.h),
// which installs them here once at start-up, before anything reads them. Constant once installed;
// any thread. The factories run on the main thread.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "Application/AppCatalog/Registry/AppProfileRegistry.h"

namespace corvaline {

// The factories' parts, which the runtime defines (Application/Runtime/App/RuntimeApp.h,
// Application/Runtime/Adapters/AppRuntimeInputs.h); the table only names them.
class RuntimeApp;
struct AppRuntimeInputs;

struct RuntimeHost {
    RuntimeHostID id = RuntimeHostID::unknown;
    std::string_view bundleId = {};
    std::string_view displayName = {};
};

struct SupportedApp {
    // The app the native runtime serves, made once at launch from its row and the entry's inputs.
    using MakeApp = std::shared_ptr<RuntimeApp> (*)(const SupportedApp& app, const AppRuntimeInputs& inputs);

    // The integration's id and the name the person sees in the list of apps.
    std::string_view id = {};
    std::string_view displayName = {};
    // The entry's name for the app's runtime adapter, when it is not the display name.
    std::string_view routerName = {};
    RuntimeHostID host = RuntimeHostID::unknown;
    // The host's bundle identifier and the name it is shown by; every row of one host gives the same.
    std::string_view hostBundleId = {};
    std::string_view hostDisplayName = {};
    std::string_view runtimeAdapterID = {};
    // The runtime's and the product's diagnostic namespace.
    std::string_view diagnosticNamespace = {};
    // The namespace of the product's writing events, when it is not the diagnostic one.
    std::string_view eventNamespace = {};
    // What the runtime waits after a key before it reads the surface again, and how often it tries
    // again to acquire a first surface.
    uint64_t refreshDelayNanoseconds = 0;
    int64_t firstSurfaceAcquisitionRetryLimit = 2;
    // Whether the app draws its fields through a web engine whose accessibility must be switched on
    // before it is read. The native runtime does it; an app with a runtime of its own does it there.
    bool activatesWebAccessibility = false;
    // Whether a buffered Tab is repeated only on a surface read live after the refresh (else also
    // at once).
    bool repeatsBufferedTabOnlyOnLiveSurface = false;

    // Always set.
    MakeApp makeApp = nullptr;

    const RuntimeHost& runtimeHost() const;
    std::string_view bundleId() const { return runtimeHost().bundleId; }
    std::string_view routerLabel() const { return routerName.empty() ? displayName : routerName; }
    std::string_view writingEventNamespace() const { return eventNamespace.empty() ? diagnosticNamespace : eventNamespace; }
};

// Makes `apps` the table, checked: unique ids, a host and an app factory on every row, and one
// bundle identifier and name per host. Once per process, before anything reads the table; a table that fails a
// check, a second table, or a read before one is installed stops the process.
void installSupportedApps(std::vector<SupportedApp> apps);
// Every supported host, each once, in the order of their first rows.
const std::vector<RuntimeHost>& runtimeHosts();
// Every supported app, in the router's order.
const std::vector<SupportedApp>& supportedApps();
// The row with that id; an id no row has is a wiring fault and stops the process.
const SupportedApp& supportedApp(std::string_view id);
// The host with that id; `unknown` and any id without a host stop the process.
const RuntimeHost& runtimeHost(RuntimeHostID id);

}  // namespace corvaline
