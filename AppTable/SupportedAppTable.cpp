#include "AppTable/SupportedAppTable.h"

namespace corvaline {

void installSupportedAppTable() {
    // A function-local static: the first call installs, every later one finds it done.
    static const bool installed = (installSupportedApps(supportedAppTable()), true);
    (void)installed;
}

}  // namespace corvaline
