#include "AutoComplete/Session/SuggestionOpportunity.h"

#include "Platform/Core/Identifiers.h"

namespace corvaline {

SuggestionOpportunity::ID::ID() : rawValue(makeUUIDString()) {}

}  // namespace corvaline
