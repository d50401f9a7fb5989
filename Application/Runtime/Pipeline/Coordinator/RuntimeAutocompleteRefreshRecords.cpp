#include "Application/Runtime/Pipeline/Coordinator/RuntimeAutocompleteRefreshRecords.h"

namespace corvaline {

std::string_view name(DisplaySettlementRetryKind kind) {
    switch (kind) {
        case DisplaySettlementRetryKind::placement: return "placement";
        case DisplaySettlementRetryKind::geometry: return "geometry";
    }
    return "placement";
}

}  // namespace corvaline
