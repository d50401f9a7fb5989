#include "Apps/GoogleDocs/Safari/Output/GoogleDocsSafariPostPasteProofConfiguration.h"

#include <algorithm>
#include <cmath>

namespace corvaline {

GoogleDocsSafariPostPasteProofConfiguration::GoogleDocsSafariPostPasteProofConfiguration(
    uint64_t pollIntervalNanoseconds, int64_t maxPollCount, int64_t settlePollCount, double minimumMovementPoints,
    double minimumMovementLineHeightFraction, double minimumConsumptionMovementPoints)
    : pollIntervalNanoseconds_(pollIntervalNanoseconds),
      maxPollCount_(std::max<int64_t>(maxPollCount, 1)),
      settlePollCount_(std::max<int64_t>(settlePollCount, 0)),
      minimumMovementPoints_(minimumMovementPoints),
      minimumMovementLineHeightFraction_(minimumMovementLineHeightFraction),
      minimumConsumptionMovementPoints_(std::isnan(minimumConsumptionMovementPoints)
                                            ? 0.25
                                            : std::max(minimumConsumptionMovementPoints, 0.25)) {}

GoogleDocsSafariPostPasteProofConfiguration GoogleDocsSafariPostPasteProofConfiguration::shipped() {
    return GoogleDocsSafariPostPasteProofConfiguration(16'000'000, 12, 3, 4.0, 0.25, 0.5);
}

GoogleDocsSafariPostPasteProofOutcome GoogleDocsSafariPostPasteProofOutcome::hostConsumptionUnproven(
    std::string reason) {
    return {HostConsumptionUnproven{std::move(reason)}};
}

GoogleDocsSafariPostPasteProofOutcome GoogleDocsSafariPostPasteProofOutcome::hostConsumptionProven() {
    return {HostConsumptionProven{}};
}

template class CaseVariant<
    GoogleDocsSafariPostPasteProofOutcome::HostConsumptionUnproven,
    GoogleDocsSafariPostPasteProofOutcome::HostConsumptionProven>;

}  // namespace corvaline
