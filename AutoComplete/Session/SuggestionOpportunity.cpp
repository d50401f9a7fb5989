#include "AutoComplete/Session/SuggestionOpportunity.h"

#include "Platform/Core/Identifiers.h"

namespace corvaline {

SuggestionOpportunity::ID::ID() : rawValue(makeUUIDString()) {}

AutocompleteOpportunityID AutocompleteOpportunityID::physical(SuggestionOpportunity::ID id) {
    return {Physical{std::move(id)}};
}

AutocompleteOpportunityID AutocompleteOpportunityID::sessionGenerated(uint64_t value) {
    return {SessionGenerated{value}};
}

template class CaseVariant<AutocompleteOpportunityID::Physical, AutocompleteOpportunityID::SessionGenerated>;

}  // namespace corvaline
