#include "Apps/Notes/Contract/NotesSurfaceProductContract.h"

#include "SurfaceProductContracts/ContractFieldEquality.h"

namespace corvaline {

bool NotesSurfaceProductContract::operator==(const NotesSurfaceProductContract& other) const {
    return contract_fields::allEqual(std::tie(surfaceID, revisionId, userDraft),
                                     std::tie(other.surfaceID, other.revisionId, other.userDraft));
}

}  // namespace corvaline
