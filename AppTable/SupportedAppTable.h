#pragma once

// The table of the apps Corvaline serves: one line per row, each its app's own
// (Apps/<App>/<App>App.h), in the router's order (AppTable/SupportedAppRows.inc). The build makes
// the table's source from the folders of Apps/, with every app's public header, and refuses a
// folder without a row. It stands above the runtime, which reads the rows only once they are
// installed (Application/AppCatalog/SupportedApps.h).
//
// Adding an app: its folder under Apps/ and its line in SupportedAppRows.inc.

#include <vector>

#include "Application/AppCatalog/SupportedApps.h"

namespace corvaline {

// Every row, in the router's order.
std::vector<SupportedApp> supportedAppTable();

// Installs the table for the runtime, once per process however often it is called. The entry calls
// it at start-up, before anything reads the table; main thread.
void installSupportedAppTable();

}  // namespace corvaline
