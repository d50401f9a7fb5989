#include "Application/AppCatalog/SupportedApps.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

namespace corvaline {

namespace {

[[noreturn]] void invalidTable(const char* what, std::string_view id) {
    std::fprintf(stderr, "SupportedApps: %s: %.*s\n", what, static_cast<int>(id.size()), id.data());
    std::abort();
}

struct Tables {
    std::vector<SupportedApp> apps;
    std::vector<RuntimeHost> hosts;
};

// Written once, before anything reads it (see installSupportedApps).
std::atomic<const Tables*> installed{nullptr};

const Tables& tables() {
    const Tables* current = installed.load(std::memory_order_acquire);
    if (!current) invalidTable("read before a table is installed", "");
    return *current;
}

// Every row names a host, and ids are unique; every row of one host names the same bundle
// identifier and name; a row that builds its runtime through the generic native adapter gives all
// three part factories.
const Tables* checkedTables(std::vector<SupportedApp> apps) {
    auto* checked = new Tables{.apps = std::move(apps), .hosts = {}};
    std::set<std::string_view> ids;
    std::set<std::string_view> runtimeAdapterIDs;
    for (const SupportedApp& app : checked->apps) {
        if (app.id.empty() || !ids.insert(app.id).second) invalidTable("app id empty or duplicate", app.id);
        if (!runtimeAdapterIDs.insert(app.runtimeAdapterID).second) invalidTable("runtime adapter id duplicate", app.id);
        if (app.host == RuntimeHostID::unknown || app.hostBundleId.empty()) invalidTable("app without a host", app.id);
        bool known = false;
        for (const RuntimeHost& host : checked->hosts) {
            if (host.id != app.host && host.bundleId != app.hostBundleId) continue;
            if (host.id != app.host || host.bundleId != app.hostBundleId || host.displayName != app.hostDisplayName) {
                invalidTable("host named differently by two rows", app.id);
            }
            known = true;
        }
        if (!known) checked->hosts.push_back({app.host, app.hostBundleId, app.hostDisplayName});
        if (!app.makeApp) invalidTable("app without an app factory", app.id);
    }
    return checked;
}

}  // namespace

const RuntimeHost& SupportedApp::runtimeHost() const { return corvaline::runtimeHost(host); }

void installSupportedApps(std::vector<SupportedApp> apps) {
    const Tables* checked = checkedTables(std::move(apps));
    const Tables* none = nullptr;
    if (!installed.compare_exchange_strong(none, checked, std::memory_order_acq_rel)) {
        invalidTable("a second table installed", "");
    }
}

const std::vector<RuntimeHost>& runtimeHosts() { return tables().hosts; }

const std::vector<SupportedApp>& supportedApps() { return tables().apps; }

const SupportedApp& supportedApp(std::string_view id) {
    for (const SupportedApp& app : supportedApps()) {
        if (app.id == id) return app;
    }
    invalidTable("no app with the id", id);
}

const RuntimeHost& runtimeHost(RuntimeHostID id) {
    for (const RuntimeHost& host : runtimeHosts()) {
        if (host.id == id) return host;
    }
    invalidTable("no host with the id", name(id));
}

}  // namespace corvaline
