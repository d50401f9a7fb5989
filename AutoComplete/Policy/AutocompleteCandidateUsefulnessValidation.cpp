#include "AutoComplete/Policy/AutocompleteCandidateUsefulnessValidation.h"

#include "AutoComplete/Policy/AutocompleteCandidateQualityPolicy.h"
#include "AutoComplete/Policy/AutocompleteTokenEvidenceProjection.h"

namespace corvaline::AutocompleteCandidateUsefulnessValidation {

std::optional<std::string> candidateRejectionReason(std::string_view continuation, std::string_view prompt,
                                                    std::string_view currentDraft,
                                                    const std::optional<InferenceTokenDistributionFacts>& facts) {
    const AutocompleteCandidateQualityContext context{
        .prompt = std::string(prompt),
        .currentDraft = std::string(currentDraft),
        .promptUserDraft = std::string(currentDraft),
        .continuationPrefix = {},
    };
    std::optional<AutocompleteScopedTokenEvidence> evidence;
    if (facts) evidence = AutocompleteTokenEvidenceProjection::modelContinuation(continuation, *facts);
    const AutocompleteCandidateQualityEvaluation evaluation = AutocompleteCandidateQualityPolicy::evaluateModelContinuation(
        continuation, evidence, context, AutocompleteCandidateExtent::complete);
    if (const std::optional<AutocompleteCandidateQualityRejectionReason> reason = evaluation.rejectionReason()) {
        return std::string(name(*reason));
    }
    return std::nullopt;
}

}  // namespace corvaline::AutocompleteCandidateUsefulnessValidation
