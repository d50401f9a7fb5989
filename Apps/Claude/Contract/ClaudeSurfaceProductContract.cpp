#include "Apps/Claude/Contract/ClaudeSurfaceProductContract.h"

namespace corvaline {

bool ClaudeComposeSnapshot::operator==(const ClaudeComposeSnapshot& other) const {
    return contract_fields::equal(draft, other.draft);
}

}  // namespace corvaline
