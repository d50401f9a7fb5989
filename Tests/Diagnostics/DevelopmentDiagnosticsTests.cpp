#include "Diagnostics/DevelopmentDiagnosticEvent.h"
#include "Diagnostics/DevelopmentDiagnosticTrace.h"
#include "Diagnostics/DevelopmentDiagnostics.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// A deferred argument that fails the test if anything evaluates it.
template <class T>
struct MustNotEvaluate {
    const char* what;
    T operator()() const {
        ADD_FAILURE() << what << " was evaluated";
        return T{};
    }
};

TEST(DevelopmentDiagnostics, sharedIsOneInstanceWithRecordingOff) {
    auto& diagnostics = DevelopmentDiagnostics::shared();
    EXPECT_EQ(&diagnostics, &DevelopmentDiagnostics::shared());
    EXPECT_FALSE(diagnostics.isRecordingEnabled());
    EXPECT_FALSE(diagnostics.usesCompactTextSnapshots());
    EXPECT_EQ(DevelopmentDiagnosticTrace::currentTraceId(), std::nullopt);
}

TEST(DevelopmentDiagnostics, compactTextSnapshotCountsCharacters) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"", "[text length=0]"},
        {"hello", "[text length=5]"},
        {"e\u0301", "[text length=1]"},                               // letter and combining accent
        {"caf\u00e9 \U0001F469\u200D\U0001F4BB", "[text length=6]"},  // ZWJ sequence is one
        {"a\r\nb", "[text length=3]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DevelopmentDiagnostics::shared().compactTextSnapshot(c.text), c.expected)
            << c.text;
    }
}

TEST(DevelopmentDiagnostics, compactTextCollectionSnapshotAndTraceIds) {
    const auto& diagnostics = DevelopmentDiagnostics::shared();
    EXPECT_EQ(diagnostics.compactTextCollectionSnapshot(3, 42), "[text parts=3 totalLength=42]");
    EXPECT_EQ(diagnostics.compactTextCollectionSnapshot(0, 0), "[text parts=0 totalLength=0]");

    // No counter: the same prefix always gives the same identifier.
    EXPECT_EQ(diagnostics.nextTraceId("model"), "model-release");
    EXPECT_EQ(diagnostics.nextTraceId("model"), "model-release");
    EXPECT_EQ(diagnostics.nextTraceId(""), "-release");
}

TEST(DevelopmentDiagnostics, deferredArgumentsAreNeverEvaluated) {
    const auto& diagnostics = DevelopmentDiagnostics::shared();

    const auto span = diagnostics.beginSpan(
        "model.initialRequest", "pipeline", "trace-1", "com.example.mail",
        MustNotEvaluate<std::optional<double>>{"span budget"},
        MustNotEvaluate<DevelopmentDiagnosticFields>{"span fields"});
    ASSERT_NE(span, nullptr);
    span->end("completed", MustNotEvaluate<DevelopmentDiagnosticFields>{"span end fields"});

    // Every span is a new object.
    const auto other = diagnostics.beginSpan(
        "display.rendered", "pipeline", std::nullopt, std::nullopt,
        [] { return std::nullopt; }, [] { return DevelopmentDiagnosticFields{}; });
    EXPECT_NE(span, other);

    diagnostics.recordEvent("tab.accepted", "pipeline", std::nullopt, "com.example.mail",
                            MustNotEvaluate<DevelopmentDiagnosticFields>{"event fields"},
                            true, true);
}

TEST(DevelopmentDiagnosticEvent, storesArgumentsButNeverEvaluatesFields) {
    const DevelopmentDiagnosticEvent event(
        "display.rendered", "pipeline", "trace-7", std::nullopt,
        MustNotEvaluate<DevelopmentDiagnosticFields>{"event fields"}, true);
    EXPECT_EQ(event.name, "display.rendered");
    EXPECT_EQ(event.subsystem, "pipeline");
    EXPECT_EQ(event.traceId, "trace-7");
    EXPECT_EQ(event.appBundleId, std::nullopt);
    EXPECT_TRUE(event.fields.empty());
    EXPECT_TRUE(event.includeResource);

    // A non-empty map handed over is not kept either.
    const DevelopmentDiagnosticEvent withFields(
        "tab.accepted", "pipeline", std::nullopt, "com.example.mail",
        [] { return DevelopmentDiagnosticFields{{"textLength", "5"}}; }, false);
    EXPECT_TRUE(withFields.fields.empty());
    DevelopmentDiagnostics::shared().record(withFields);
}

TEST(DevelopmentDiagnostics, producesNoHealthSummary) {
    const auto& diagnostics = DevelopmentDiagnostics::shared();
    EXPECT_EQ(diagnostics.productAutocompleteHealthSummary(std::nullopt), std::nullopt);
    EXPECT_EQ(diagnostics.productAutocompleteHealthSummary("com.example.mail"), std::nullopt);
    EXPECT_EQ(diagnostics.productAutocompleteHealthSummary(""), std::nullopt);
}

}  // namespace
}  // namespace corvaline
