#pragma once

// The values that bound the proof that a paste into Safari landed, what that proof ends with,
// and the barrier an unproven paste leaves for the next acceptance.

#include <cstdint>
#include <string>
#include <variant>

#include "Platform/Core/CaseVariant.h"

namespace corvaline {

class GoogleDocsSafariPostPasteProofConfiguration final {
public:
    // At least one look, a settle count of at least 0, and a consumption movement of at least
    // 0.25 point (NaN counts as 0.25); the rest as given.
    GoogleDocsSafariPostPasteProofConfiguration(uint64_t pollIntervalNanoseconds, int64_t maxPollCount,
                                                int64_t settlePollCount, double minimumMovementPoints,
                                                double minimumMovementLineHeightFraction,
                                                double minimumConsumptionMovementPoints);

    // What the Safari runtime host configures: 12 looks 16 ms apart, 3 settle polls, 4 points or a
    // quarter line for a font-size proof, half a point for consumption.
    static GoogleDocsSafariPostPasteProofConfiguration shipped();

    // 0: no wait.
    uint64_t pollIntervalNanoseconds() const { return pollIntervalNanoseconds_; }
    int64_t maxPollCount() const { return maxPollCount_; }
    // Used by the paste acceptance's settlement, not by the proof task.
    int64_t settlePollCount() const { return settlePollCount_; }
    double minimumMovementPoints() const { return minimumMovementPoints_; }
    double minimumMovementLineHeightFraction() const { return minimumMovementLineHeightFraction_; }
    double minimumConsumptionMovementPoints() const { return minimumConsumptionMovementPoints_; }

    bool operator==(const GoogleDocsSafariPostPasteProofConfiguration&) const = default;

private:
    uint64_t pollIntervalNanoseconds_;
    int64_t maxPollCount_;
    int64_t settlePollCount_;
    double minimumMovementPoints_;
    double minimumMovementLineHeightFraction_;
    double minimumConsumptionMovementPoints_;
};

struct GoogleDocsSafariPostPasteProofOutcome {
    struct HostConsumptionUnproven {
        std::string reason;
        bool operator==(const HostConsumptionUnproven&) const = default;
    };
    struct HostConsumptionProven {
        bool operator==(const HostConsumptionProven&) const = default;
    };
    CaseVariant<HostConsumptionUnproven, HostConsumptionProven> value;

    static GoogleDocsSafariPostPasteProofOutcome hostConsumptionUnproven(std::string reason);
    static GoogleDocsSafariPostPasteProofOutcome hostConsumptionProven();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const GoogleDocsSafariPostPasteProofOutcome&) const = default;
};
extern template class CaseVariant<
    GoogleDocsSafariPostPasteProofOutcome::HostConsumptionUnproven,
    GoogleDocsSafariPostPasteProofOutcome::HostConsumptionProven>;

// A paste whose consumption was never proven: until an authoritative read shows the draft it
// must have produced, acceptances on that surface need exactly that draft.
struct GoogleDocsSafariUnprovenPasteBarrier {
    std::string surfaceID;
    uint64_t postedRevisionId = 0;
    // Moved forward as the user types on top of it.
    std::string expectedDraftAfterPaste;
    std::string reason;
    bool operator==(const GoogleDocsSafariUnprovenPasteBarrier&) const = default;
};

}  // namespace corvaline
