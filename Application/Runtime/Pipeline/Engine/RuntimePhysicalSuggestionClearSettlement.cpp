#include "Application/Runtime/Pipeline/Engine/RuntimePhysicalSuggestionClearSettlement.h"

namespace corvaline {

std::string_view name(RuntimePhysicalSuggestionClearSettlement settlement) {
    switch (settlement) {
        case RuntimePhysicalSuggestionClearSettlement::cleared: return "cleared";
        case RuntimePhysicalSuggestionClearSettlement::alreadyEmpty: return "alreadyEmpty";
        case RuntimePhysicalSuggestionClearSettlement::deferred: return "deferred";
        case RuntimePhysicalSuggestionClearSettlement::notCommitted: return "notCommitted";
    }
    return "notCommitted";
}

std::optional<RuntimePhysicalSuggestionClearSettlement> runtimePhysicalSuggestionClearSettlement(std::string_view rawValue) {
    for (auto settlement : {RuntimePhysicalSuggestionClearSettlement::cleared, RuntimePhysicalSuggestionClearSettlement::alreadyEmpty,
                            RuntimePhysicalSuggestionClearSettlement::deferred,
                            RuntimePhysicalSuggestionClearSettlement::notCommitted}) {
        if (name(settlement) == rawValue) return settlement;
    }
    return std::nullopt;
}

bool confirmsPhysicalDisplayEmpty(RuntimePhysicalSuggestionClearSettlement settlement) {
    return settlement == RuntimePhysicalSuggestionClearSettlement::cleared ||
           settlement == RuntimePhysicalSuggestionClearSettlement::alreadyEmpty;
}

}  // namespace corvaline
