#pragma once

// The table of the apps Corvaline serves: one row per app, in the router's order, holding
// everything that tells two apps apart in value (ids, the host process it lives in, names,
// namespaces, delays, the writing kind) and the factories its own folder gives for the rest (its
// surface reader, output executor, product adapter and runtime adapter). The profile registry, the
// runtime adapters, the product pipelines and the entry all read their app's values from here.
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

// The factories' parts. The runtime adapters (Application/Runtime/Adapters/AppRuntimeParts.h) and the
// product pipelines (Application/Runtime/ProductPipelines/AppProductAdapter.h) define them; the table only names them.
struct AppSurfaceReader;
struct AppOutputExecutor;
struct AppExecutorRoot;
struct AppProductAdapter;
struct AppWritingAdapter;
struct AppRuntimeInputs;
class RuntimeAdapter;

struct RuntimeHost {
    RuntimeHostID id = RuntimeHostID::unknown;
    std::string_view bundleId = {};
    std::string_view displayName = {};
};

// The writing contract an app's product adapter makes, and with it the writing adapter that
// serializes it into the prompt contract.
enum class AppWritingKind { chat,
                            email,
                            plainText };

struct SupportedApp {
    using MakeSurfaceReader = AppSurfaceReader (*)();
    // Over the reader's surface adapter (one adapter serves both, so they share its lease).
    using MakeOutputExecutor = AppOutputExecutor (*)(const AppSurfaceReader& reader, const AppExecutorRoot& root);
    using MakeProductAdapter = AppProductAdapter (*)(const SupportedApp& app, const AppWritingAdapter& writing);
    using MakeRuntimeAdapter = std::shared_ptr<RuntimeAdapter> (*)(const SupportedApp& app, const AppRuntimeInputs& inputs);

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
    // The runtime's and the product pipeline's diagnostic namespace.
    std::string_view diagnosticNamespace = {};
    // The namespace of the product pipeline's writing events, when it is not the diagnostic one.
    std::string_view eventNamespace = {};
    // What the runtime waits after a key before it reads the surface again.
    uint64_t refreshDelayNanoseconds = 0;
    // Whether the app draws its fields through a web engine whose accessibility must be switched on
    // before it is read. The generic native assembly does it; an app with a runtime of its own
    // does it there.
    bool activatesWebAccessibility = false;
    AppWritingKind writingKind = AppWritingKind::chat;
    // Whether a buffered Tab is repeated only on a surface read live after the refresh (else also
    // at once).
    bool repeatsBufferedTabOnlyOnLiveSurface = false;

    // Null where the app's runtime adapter builds that part itself.
    MakeSurfaceReader makeSurfaceReader = nullptr;
    MakeOutputExecutor makeOutputExecutor = nullptr;
    MakeProductAdapter makeProductAdapter = nullptr;
    // Always set: the generic native adapter's for apps that differ only in the values above.
    MakeRuntimeAdapter makeRuntimeAdapter = nullptr;

    const RuntimeHost& runtimeHost() const;
    std::string_view bundleId() const { return runtimeHost().bundleId; }
    std::string_view routerLabel() const { return routerName.empty() ? displayName : routerName; }
    std::string_view writingEventNamespace() const { return eventNamespace.empty() ? diagnosticNamespace : eventNamespace; }
};

// Makes `apps` the table, checked: unique ids, a host and a runtime adapter factory on every row,
// one bundle identifier and name per host, and all three part factories on a row that runs on the
// generic native runtime. Once per process, before anything reads the table; a table that fails a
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
