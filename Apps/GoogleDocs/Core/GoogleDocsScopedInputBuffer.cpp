#include "Apps/GoogleDocs/Core/GoogleDocsScopedInputBuffer.h"

#include "SuggestionHandoff/SuggestionTextBytes.h"
#include "SurfaceProductContracts/ContractFieldEquality.h"

#include <algorithm>

namespace corvaline {

GoogleDocsScopedInputBuffer::GoogleDocsScopedInputBuffer(Fields fields) : fields_(std::move(fields)) {
    fields_.pendingInjectedTextCount = std::max<int64_t>(0, fields_.pendingInjectedTextCount);
    fields_.hostConsumedInjectedTextCount =
        fields_.hostConsumedInjectedTextCount < 0
            ? 0
            : std::min(fields_.pendingInjectedTextCount, fields_.hostConsumedInjectedTextCount);
}

GoogleDocsScopedInputBuffer GoogleDocsScopedInputBuffer::empty() { return GoogleDocsScopedInputBuffer(Fields{}); }

bool GoogleDocsScopedInputBuffer::operator==(const GoogleDocsScopedInputBuffer& other) const {
    const Fields& a = fields_;
    const Fields& b = other.fields_;
    return SuggestionTextBytes::equals(a.text, b.text) && SuggestionTextBytes::equals(a.baseDraft, b.baseDraft) &&
           contract_fields::allEqual(
               std::tie(a.surfaceID, a.isAppendOnlySinceBaseDraft, a.truthScopeID, a.mutationFence, a.expectedDocumentID,
                        a.expectedDocumentTabID, a.processIdentifier, a.hostTextMutationGenerationAtReadStart,
                        a.hostDeliveryGenerationAtReadStart, a.runtimeResolutionGenerationAtReadStart,
                        a.journaledHostTextMutationGeneration, a.baselineCaptureGenerationFence,
                        a.baselineRuntimeResolutionFence, a.hostSettledMutationFence, a.projectedSelectionProof,
                        a.pendingInjectedTextCount, a.hostConsumedInjectedTextCount, a.surfaceReadIntent),
               std::tie(b.surfaceID, b.isAppendOnlySinceBaseDraft, b.truthScopeID, b.mutationFence, b.expectedDocumentID,
                        b.expectedDocumentTabID, b.processIdentifier, b.hostTextMutationGenerationAtReadStart,
                        b.hostDeliveryGenerationAtReadStart, b.runtimeResolutionGenerationAtReadStart,
                        b.journaledHostTextMutationGeneration, b.baselineCaptureGenerationFence,
                        b.baselineRuntimeResolutionFence, b.hostSettledMutationFence, b.projectedSelectionProof,
                        b.pendingInjectedTextCount, b.hostConsumedInjectedTextCount, b.surfaceReadIntent));
}

}  // namespace corvaline
