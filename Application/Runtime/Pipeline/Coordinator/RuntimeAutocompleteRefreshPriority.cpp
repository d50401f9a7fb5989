#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshPriority.h"

namespace corvaline {

std::optional<RuntimeAutocompleteRefreshPriority> runtimeAutocompleteRefreshPriority(int64_t rawValue) {
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return static_cast<RuntimeAutocompleteRefreshPriority>(rawValue);
}

std::string_view name(RuntimeAutocompleteRefreshPriority priority) {
    switch (priority) {
        case RuntimeAutocompleteRefreshPriority::retry: return "retry";
        case RuntimeAutocompleteRefreshPriority::surfaceProof: return "surfaceProof";
        case RuntimeAutocompleteRefreshPriority::acceptance: return "acceptance";
        case RuntimeAutocompleteRefreshPriority::textMutation: return "textMutation";
    }
    return "retry";
}

RuntimeAutocompleteRefreshPriority priority(const RuntimeAutocompleteRefreshPurpose& purpose) {
    using Purpose = RuntimeAutocompleteRefreshPurpose;
    if (purpose.is<Purpose::TextMutation>()) return RuntimeAutocompleteRefreshPriority::textMutation;
    if (purpose.is<Purpose::Acceptance>()) return RuntimeAutocompleteRefreshPriority::acceptance;
    if (purpose.is<Purpose::SurfaceProof>()) return RuntimeAutocompleteRefreshPriority::surfaceProof;
    return RuntimeAutocompleteRefreshPriority::retry;
}

}  // namespace corvaline
