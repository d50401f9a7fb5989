#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsFacadeRuntimeHost.h"

namespace corvaline {

AutocompleteSessionConfiguration GoogleDocsFacadeRuntimeHost::shippedAutocompleteConfiguration() {
    return AutocompleteSessionConfiguration(5, 4);
}

GoogleDocsRuntimeCaretPolicy GoogleDocsFacadeRuntimeHost::shippedCaretPolicy() {
    return GoogleDocsRuntimeCaretPolicy::authoritativeAfterSettle(80'000'000);
}

}  // namespace corvaline
