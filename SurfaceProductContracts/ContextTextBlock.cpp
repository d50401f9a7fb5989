#include "SurfaceProductContracts/ContextTextBlock.h"

#include "SurfaceProductContracts/ContractFieldEquality.h"

namespace corvaline {

bool ContextTextBlock::operator==(const ContextTextBlock& other) const {
    return contract_fields::allEqual(std::tie(text, speakerLabel, displayText, proximityRank),
                                     std::tie(other.text, other.speakerLabel, other.displayText, other.proximityRank));
}

}  // namespace corvaline
