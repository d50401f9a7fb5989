#include "Application/Services/AppAnalytics/ProductAnalyticsConsentState.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

const Date issued{.secondsSince1970 = 1715385599};  // 2024-05-10T23:59:59Z

TEST(ProductAnalyticsConsentState, aLeaseValidatesOnlyInItsGenerationWhileConsentIsOn) {
    ProductAnalyticsConsentState consent;
    AutocompleteTelemetryRecordingLease lease = consent.issueRecordingLease(issued);
    EXPECT_EQ(consent.validatedEventDate(lease), issued);

    consent.setEnabled(true);  // on while on keeps the generation
    EXPECT_EQ(consent.generation(), 0u);
    EXPECT_EQ(consent.validatedEventDate(lease), issued);

    consent.setEnabled(false);
    EXPECT_EQ(consent.validatedEventDate(lease), std::nullopt);
    consent.setEnabled(true);  // two new generations: on again, yet the lease is stale
    EXPECT_EQ(consent.generation(), 2u);
    EXPECT_TRUE(consent.isEnabled());
    EXPECT_EQ(consent.validatedEventDate(lease), std::nullopt);

    consent.setEnabled(false);
    AutocompleteTelemetryRecordingLease issuedWhileOff = consent.issueRecordingLease(issued);
    EXPECT_FALSE(issuedWhileOff.consentEnabledAtIssue);
    consent.setEnabled(false);  // a repeated off is a new generation too
    EXPECT_EQ(consent.generation(), 4u);
    consent.setEnabled(true);
    issuedWhileOff.consentGeneration = consent.generation();
    EXPECT_EQ(consent.validatedEventDate(issuedWhileOff), std::nullopt) << "consent was off at issue";
}

TEST(ProductAnalyticsConsentState, aLeaseValidatesOnlyAtItsOwnIssuer) {
    ProductAnalyticsConsentState consent, other;
    AutocompleteTelemetryRecordingLease fromOther = other.issueRecordingLease(issued);
    EXPECT_EQ(consent.validatedEventDate(fromOther), std::nullopt);
    // The lease of a sink that issues none of its own: no generation, no issuer.
    AutocompleteTelemetryRecordingLease unissued{.consentEnabledAtIssue = true, .consentGeneration = std::nullopt, .eventDate = issued, .issuer = nullptr};
    EXPECT_EQ(consent.validatedEventDate(unissued), std::nullopt);
    AutocompleteTelemetryRecordingLease noGeneration = consent.issueRecordingLease(issued);
    noGeneration.consentGeneration.reset();
    EXPECT_EQ(consent.validatedEventDate(noGeneration), std::nullopt);
}

TEST(ProductAnalyticsConsentState, switchesFromManyThreadsEachCountOnce) {
    ProductAnalyticsConsentState consent;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 1000; ++j) {
                consent.setEnabled(false);
                (void)consent.validatedEventDate(consent.issueRecordingLease(issued));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(consent.generation(), 4000u);
}

}  // namespace
}  // namespace corvaline
