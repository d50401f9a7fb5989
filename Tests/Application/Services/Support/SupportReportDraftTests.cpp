#include "Application/Services/Support/SupportReportDraft.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

SupportReportDraft draftWith(std::optional<std::map<std::string, int64_t>> reasons) {
    return {.appName = "Notes", .bundleId = "com.apple.Notes", .macOSVersion = "Version 14.4 (Build 23E214)", .corvalineVersion = "1.2.0", .axHealthSummary = std::nullopt, .suppressionReasons = std::move(reasons), .keystrokeCount = std::nullopt, .inferenceRequestCount = std::nullopt, .suggestionsShown = std::nullopt, .autocompleteHealthSummary = std::nullopt};
}

TEST(SupportReportDraft, equalityCoversEveryFieldAndIgnoresTheOrderReasonsWereAdded) {
    std::map<std::string, int64_t> first;
    first["focusLost"] = 2;
    first["lowConfidence"] = 5;
    std::map<std::string, int64_t> second;
    second["lowConfidence"] = 5;
    second["focusLost"] = 2;
    EXPECT_EQ(draftWith(first), draftWith(second));
    EXPECT_NE(draftWith(first), draftWith(std::nullopt));

    SupportReportDraft counted = draftWith(std::nullopt);
    counted.keystrokeCount = 0;
    EXPECT_NE(counted, draftWith(std::nullopt)) << "a count of 0 is not an absent count";
    SupportReportDraft withSummary = draftWith(std::nullopt);
    withSummary.autocompleteHealthSummary = ProductAutocompleteHealthSummary{};
    EXPECT_NE(withSummary, draftWith(std::nullopt));
}

}  // namespace
}  // namespace corvaline
