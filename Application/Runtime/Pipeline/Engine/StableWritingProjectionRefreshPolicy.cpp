#include "Application/Runtime/Pipeline/Engine/StableWritingProjectionRefreshPolicy.h"

namespace corvaline {

std::string_view name(StableWritingProjectionRefreshPolicy policy) {
    switch (policy) {
        case StableWritingProjectionRefreshPolicy::useIfProven: return "useIfProven";
        case StableWritingProjectionRefreshPolicy::suspendIfFrameBacked: return "suspendIfFrameBacked";
        case StableWritingProjectionRefreshPolicy::invalidate: return "invalidate";
    }
    return "invalidate";
}

}  // namespace corvaline
