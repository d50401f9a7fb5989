#include "Diagnostics/ProductAutocompleteHealthSummary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Evidence = DevelopmentDiagnosticsEvidenceIntegrity;
using Projection = DevelopmentDiagnosticsProjectionIntegrity;

TEST(DevelopmentDiagnosticsIntegrity, evidenceIsCompleteOnlyWithoutLossOrBacklog) {
    EXPECT_TRUE(Evidence::make(0, 0, 0, 0, 0, 0, 0, 0).isComplete);
    // The failed write byte count alone does not make evidence incomplete.
    EXPECT_TRUE(Evidence::make(0, 0, 4096, 0, 0, 0, 0, 0).isComplete);

    // Each other count, on its own, does.
    for (int index = 0; index < 7; ++index) {
        std::array<int64_t, 7> counts{};
        counts[index] = 1;
        const auto integrity = Evidence::make(counts[0], counts[1], 0, counts[2], counts[3],
                                              counts[4], counts[5], uint64_t(counts[6]));
        EXPECT_FALSE(integrity.isComplete) << "count " << index;
    }
}

TEST(DevelopmentDiagnosticsIntegrity, projectionIsCompleteOnlyWithoutLossOrBacklog) {
    EXPECT_TRUE(Projection::make(0, 0, 0, 0, 0, 0, 0).isComplete);
    EXPECT_TRUE(Projection::make(0, 4096, 0, 0, 0, 0, 0).isComplete);
    for (int index = 0; index < 6; ++index) {
        std::array<int64_t, 6> counts{};
        counts[index] = 1;
        const auto integrity = Projection::make(counts[0], 0, counts[1], counts[2], counts[3],
                                                counts[4], uint64_t(counts[5]));
        EXPECT_FALSE(integrity.isComplete) << "count " << index;
    }
}

TEST(DevelopmentDiagnosticsIntegrity, negativeCountsAreStoredAsZero) {
    const auto evidence = Evidence::make(-1, -2, 7, -3, -4, -5, -6, 0);
    EXPECT_EQ(evidence, (Evidence{.isComplete = true, .writerFailedWriteByteCount = 7}));

    const auto projection = Projection::make(-1, 7, INT64_MIN, -3, -4, -5, 0);
    EXPECT_EQ(projection, (Projection{.isComplete = true, .writerFailedWriteByteCount = 7}));
}

ProductAutocompleteHealthSummary fullSummary() {
    return {
        .scope = "com.example.mail",
        .evidenceIntegrity = Evidence::make(1, 2, 3, 4, 5, 6, 7, 8),
        .projectionIntegrity = Projection::make(0, 9, 0, 0, 0, 0, 0),
        .totalEvents = 120,
        .warningCount = 3,
        .topPrimaryBlocker = "surfaceUnavailable",
        .topPrimaryBlockerCount = 4,
        .modelRequestsStarted = 10,
        .modelRequestsCompleted = 9,
        .modelCancelCommands = 1,
        .modelContinuationsNonEmpty = 8,
        .modelContinuationsEmpty = 1,
        .healingReplayExhausted = 0,
        .displayApplyRequested = 8,
        .displayRendered = 7,
        .displayRenderRejected = 1,
        .displayDropped = 2,
        .topRenderRejection = "placementChanged",
        .topRenderRejectionCount = 1,
        .topDisplayDrop = "stale",
        .topDisplayDropCount = 2,
        .cacheReuseRate = 0.5,
        .modelLatencyP90Ms = 182.25,
        .tabAcceptances = 5,
        .manualGhostConsumptions = 1,
        .findings = {"first finding", "second finding"},
    };
}

TEST(ProductAutocompleteHealthSummaryCoding, writesEveryKeyInFieldOrder) {
    const nlohmann::ordered_json json = fullSummary();
    EXPECT_EQ(json.dump(),
              R"({"scope":"com.example.mail",)"
              R"("evidenceIntegrity":{"isComplete":false,"recorderDroppedRecordCount":1,)"
              R"("writerFailedWriteCount":2,"writerFailedWriteByteCount":3,)"
              R"("writerFailedEncodingCount":4,"writerQueuedOperationCount":5,)"
              R"("writerPendingWriteBytes":6,"writerEvidenceEvictionCount":7,)"
              R"("writerEvidenceEvictionByteCount":8},)"
              R"("projectionIntegrity":{"isComplete":true,"writerFailedWriteCount":0,)"
              R"("writerFailedWriteByteCount":9,"writerFailedEncodingCount":0,)"
              R"("writerQueuedOperationCount":0,"writerPendingWriteBytes":0,)"
              R"("writerProjectionEvictionCount":0,"writerProjectionEvictionByteCount":0},)"
              R"("totalEvents":120,"warningCount":3,"topPrimaryBlocker":"surfaceUnavailable",)"
              R"("topPrimaryBlockerCount":4,"modelRequestsStarted":10,"modelRequestsCompleted":9,)"
              R"("modelCancelCommands":1,"modelContinuationsNonEmpty":8,"modelContinuationsEmpty":1,)"
              R"("healingReplayExhausted":0,"displayApplyRequested":8,"displayRendered":7,)"
              R"("displayRenderRejected":1,"displayDropped":2,"topRenderRejection":"placementChanged",)"
              R"("topRenderRejectionCount":1,"topDisplayDrop":"stale","topDisplayDropCount":2,)"
              R"("cacheReuseRate":0.5,"modelLatencyP90Ms":182.25,"tabAcceptances":5,)"
              R"("manualGhostConsumptions":1,"findings":["first finding","second finding"]})");
}

TEST(ProductAutocompleteHealthSummaryCoding, leavesAbsentOptionalsOutAndRoundTrips) {
    auto summary = fullSummary();
    summary.topPrimaryBlocker.reset();
    summary.topRenderRejection.reset();
    summary.topDisplayDrop.reset();
    summary.cacheReuseRate.reset();
    summary.modelLatencyP90Ms.reset();

    const nlohmann::ordered_json json = summary;
    for (const char* key : {"topPrimaryBlocker", "topRenderRejection", "topDisplayDrop",
                            "cacheReuseRate", "modelLatencyP90Ms"}) {
        EXPECT_FALSE(json.contains(key)) << key;
    }
    EXPECT_EQ(json.size(), 21u);
    EXPECT_EQ(nlohmann::ordered_json::parse(json.dump()).get<ProductAutocompleteHealthSummary>(),
              summary);

    // Either JSON flavour decodes what the other wrote.
    const nlohmann::json sorted = fullSummary();
    EXPECT_EQ(nlohmann::json::parse(sorted.dump()).get<ProductAutocompleteHealthSummary>(),
              fullSummary());
}

TEST(ProductAutocompleteHealthSummaryCoding, decodingStoresIntegrityAsFound) {
    // isComplete contradicts the counts, and a count is negative: both are kept.
    const auto evidence = nlohmann::json::parse(
                              R"({"isComplete":true,"recorderDroppedRecordCount":-3,"writerFailedWriteCount":2,)"
                              R"("writerFailedWriteByteCount":0,"writerFailedEncodingCount":0,)"
                              R"("writerQueuedOperationCount":0,"writerPendingWriteBytes":0,)"
                              R"("writerEvidenceEvictionCount":0,"writerEvidenceEvictionByteCount":18446744073709551615})")
                              .get<Evidence>();
    EXPECT_TRUE(evidence.isComplete);
    EXPECT_EQ(evidence.recorderDroppedRecordCount, -3);
    EXPECT_EQ(evidence.writerFailedWriteCount, 2);
    EXPECT_EQ(evidence.writerEvidenceEvictionByteCount, UINT64_MAX);

    const auto projection = nlohmann::json::parse(
                                R"({"isComplete":false,"writerFailedWriteCount":0,"writerFailedWriteByteCount":0,)"
                                R"("writerFailedEncodingCount":0,"writerQueuedOperationCount":0,)"
                                R"("writerPendingWriteBytes":0,"writerProjectionEvictionCount":0,)"
                                R"("writerProjectionEvictionByteCount":0})")
                                .get<Projection>();
    EXPECT_FALSE(projection.isComplete);
}

TEST(ProductAutocompleteHealthSummaryCoding, nullOptionalDecodesAsAbsent) {
    nlohmann::json json = fullSummary();
    json["cacheReuseRate"] = nullptr;
    json["topDisplayDrop"] = nullptr;
    const auto decoded = json.get<ProductAutocompleteHealthSummary>();
    EXPECT_EQ(decoded.cacheReuseRate, std::nullopt);
    EXPECT_EQ(decoded.topDisplayDrop, std::nullopt);
}

TEST(ProductAutocompleteHealthSummaryCoding, malformedInputFailsTheWholeDecode) {
    struct Case {
        const char* what;
        void (*alter)(nlohmann::json&);
    };
    const Case cases[] = {
        {"missing findings", [](nlohmann::json& j) { j.erase("findings"); }},
        {"missing scope", [](nlohmann::json& j) { j.erase("scope"); }},
        {"missing nested key",
         [](nlohmann::json& j) { j["projectionIntegrity"].erase("isComplete"); }},
        {"null count", [](nlohmann::json& j) { j["totalEvents"] = nullptr; }},
        {"count as string", [](nlohmann::json& j) { j["totalEvents"] = "120"; }},
        {"fractional count", [](nlohmann::json& j) { j["warningCount"] = 2.5; }},
        {"count past the signed range",
         [](nlohmann::json& j) { j["displayRendered"] = uint64_t(INT64_MAX) + 1; }},
        {"negative byte count",
         [](nlohmann::json& j) { j["evidenceIntegrity"]["writerFailedWriteByteCount"] = -1; }},
        {"flag as number", [](nlohmann::json& j) { j["evidenceIntegrity"]["isComplete"] = 1; }},
        {"optional of wrong type", [](nlohmann::json& j) { j["cacheReuseRate"] = "0.5"; }},
        {"finding not a string", [](nlohmann::json& j) { j["findings"].push_back(3); }},
        {"findings not a list", [](nlohmann::json& j) { j["findings"] = "one"; }},
        {"integrity not an object", [](nlohmann::json& j) { j["evidenceIntegrity"] = true; }},
        {"not an object", [](nlohmann::json& j) { j = nlohmann::json::array(); }},
    };
    for (const auto& c : cases) {
        nlohmann::json json = fullSummary();
        c.alter(json);
        EXPECT_THROW(json.get<ProductAutocompleteHealthSummary>(), nlohmann::json::exception)
            << c.what;
    }
}

TEST(ProductAutocompleteHealthSummary, equalityComparesEveryFieldNumerically) {
    auto absentRate = fullSummary();
    absentRate.cacheReuseRate.reset();
    auto zeroRate = fullSummary();
    zeroRate.cacheReuseRate = 0.0;
    auto negativeZeroRate = fullSummary();
    negativeZeroRate.cacheReuseRate = -0.0;

    EXPECT_EQ(fullSummary(), fullSummary());
    EXPECT_NE(absentRate, zeroRate);
    EXPECT_EQ(zeroRate, negativeZeroRate);

    auto otherFindings = fullSummary();
    otherFindings.findings.pop_back();
    EXPECT_NE(otherFindings, fullSummary());

    auto otherIntegrity = fullSummary();
    otherIntegrity.projectionIntegrity.writerFailedWriteByteCount = 0;
    EXPECT_NE(otherIntegrity, fullSummary());
}

}  // namespace
}  // namespace corvaline
