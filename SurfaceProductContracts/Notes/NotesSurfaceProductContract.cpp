#include "SurfaceProductContracts/Notes/NotesSurfaceProductContract.h"

#include "SurfaceProductContracts/Common/ContractFieldEquality.h"

namespace corvaline {

bool NotesSurfaceProductContract::operator==(const NotesSurfaceProductContract& other) const {
    return contract_fields::allEqual(std::tie(surfaceID, revisionId, userDraft),
                                     std::tie(other.surfaceID, other.revisionId, other.userDraft));
}

}  // namespace corvaline
