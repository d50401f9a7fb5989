// Compiled into the test executables that drive the runtime: the app table is installed before
// any test runs, as the entry installs it at start-up.

#include "AppTable/SupportedAppTable.h"

namespace {

const bool installed = (corvaline::installSupportedAppTable(), true);

}  // namespace
