#include "RuntimeAdapters/Common/NativeAppBehavior.h"

#include <utility>

#include "RuntimeAdapters/Common/NativeAppRuntimeAdapter.h"

namespace corvaline {

Async<void> NativeAppBehavior::handle(NativeAppRuntimeAdapter& runtime, KeystrokeEvent event,
                                      std::optional<SuggestionOpportunity> suggestionOpportunity, std::string targetBundleId) {
    return runtime.handleKeystroke(std::move(event), std::move(suggestionOpportunity), std::move(targetBundleId));
}

Async<void> NativeAppBehavior::observePointerEvent(PointerEventObservation, std::string) { co_return; }

}  // namespace corvaline
