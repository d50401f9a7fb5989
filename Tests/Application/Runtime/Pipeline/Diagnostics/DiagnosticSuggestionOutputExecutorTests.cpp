#include <gtest/gtest.h>

#include "Application/Runtime/Pipeline/Diagnostics/DiagnosticSuggestionOutputExecutor.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "SuggestionHandoff/SuggestionAuthorizedInjection.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

constexpr const char* kSurface = "notes:compose";

SuggestionSurfaceState readySurface(const std::string& draft, uint64_t revisionId) {
    return {.surfaceID = kSurface,
            .revisionId = revisionId,
            .surroundingContextObservationRevision = std::nullopt,
            .draft = draft,
            .placementReadiness = SuggestionPlacementReadiness::retryableUnavailable(),
            .canInject = true,
            .proofKind = SuggestionSurfaceProofKind::live,
            .projectionBaseDraft = std::nullopt};
}

// Answers every call with what the test set, and records what it was given.
class RecordingExecutor final : public SuggestionSurfaceRendering, public SuggestionSurfaceInjecting {
public:
    SuggestionInjectionResult injectionAnswer = SuggestionInjectionResult::posted("typed");
    bool clearAnswer = false;
    std::vector<std::string> calls;

    Async<SuggestionRenderResult> render(SuggestionDisplayPlan plan, SuggestionSurfaceState,
                                         std::shared_ptr<SuggestionRenderCommit>) override {
        calls.push_back("render " + std::to_string(plan.displayID()));
        co_return SuggestionRenderResult::rejected(SuggestionRenderRejectionReason::cannotInject());
    }
    Async<bool> clear(SuggestionDisplayPlan plan, std::shared_ptr<SuggestionClearCommit>) override {
        calls.push_back("clear " + std::to_string(plan.displayID()));
        co_return clearAnswer;
    }
    Async<bool> clearSuggestion(std::optional<std::string> surfaceID, std::shared_ptr<SuggestionClearCommit>) override {
        calls.push_back("clearSuggestion " + surfaceID.value_or("-"));
        co_return clearAnswer;
    }
    Async<SuggestionInjectionResult> inject(SuggestionAuthorizedInjection injection, SuggestionSurfaceState,
                                            SuggestionSurfaceState, std::shared_ptr<const SuggestionInjectionPostAuthorization>,
                                            std::function<bool()> shouldContinue) override {
        calls.push_back("inject " + injection.textToInject() + (shouldContinue() ? " continue" : " stop"));
        co_return injectionAnswer;
    }
};

SuggestionAuthorizedInjection injection(std::string text) {
    return *SuggestionAuthorizedInjection::make(12, kSurface, 3, 1, text, text);
}

TEST(DiagnosticSuggestionOutputExecutorTest, ForwardsEveryCallAndReturnsTheWrappedResultsUnchanged) {
    TestExecutor executor;
    auto wrapped = std::make_shared<RecordingExecutor>();
    auto diagnostic = std::make_shared<DiagnosticSuggestionOutputExecutor>(wrapped, "com.example.notes");
    wrapped->injectionAnswer = SuggestionInjectionResult::failedAfterPosting("hostRejected");
    wrapped->clearAnswer = true;
    const SuggestionDisplayPlan plan = *SuggestionDisplayPlan::make(
        7, kSurface, 3, "Hi", " there", {" there"}, 50,
        {*SuggestionAcceptanceToken::make(7, kSurface, 3, 1, " there"), SuggestionAcceptanceDispatchReadiness::ready});

    auto task = Task<std::vector<std::string>>::start([diagnostic, plan]() -> Async<std::vector<std::string>> {
        std::vector<std::string> results;
        auto commit = std::make_shared<SuggestionRenderCommit>(nullptr, nullptr, nullptr);
        const SuggestionRenderResult rendered = co_await diagnostic->render(plan, readySurface("Hi", 3), commit);
        results.push_back(rendered == SuggestionRenderResult::rejected(SuggestionRenderRejectionReason::cannotInject())
                              ? "rejected as answered"
                              : "changed");
        auto clearCommit = std::make_shared<SuggestionClearCommit>(nullptr);
        results.push_back(co_await diagnostic->clear(plan, clearCommit) ? "cleared" : "kept");
        results.push_back(co_await diagnostic->clearSuggestion(std::string(kSurface), clearCommit) ? "cleared" : "kept");
        const SuggestionInjectionResult injected = co_await diagnostic->inject(
            injection(" there"), readySurface("Hi", 3), readySurface("Hi", 3), SuggestionInjectionPostAuthorization::unrestricted(),
            [] { return false; });
        results.push_back(injected == SuggestionInjectionResult::failedAfterPosting("hostRejected") ? "injected as answered"
                                                                                                    : "changed");
        co_return results;
    });
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(task.result(), (std::vector<std::string>{"rejected as answered", "cleared", "cleared", "injected as answered"}));
    EXPECT_EQ(wrapped->calls, (std::vector<std::string>{"render 7", "clear 7", "clearSuggestion notes:compose",
                                                        "inject  there stop"}));
    EXPECT_EQ(diagnostic->appBundleId(), "com.example.notes");
}

TEST(DiagnosticSuggestionOutputExecutorTest, InjectionFieldsNameHowFarTheInjectionGot) {
    struct Case {
        SuggestionInjectionResult result;
        const char* completionKind;
    };
    const std::vector<Case> cases = {
        {SuggestionInjectionResult::posted("typed"), "posted"},
        {SuggestionInjectionResult::failedAfterPosting("hostRejected"), "postedThenFailed"},
        {SuggestionInjectionResult::failedBeforePosting("postDenied", true), "attemptedBeforePostFailed"},
        {SuggestionInjectionResult::notAttempted("stale"), "notAttempted"},
    };
    for (const Case& testCase : cases) {
        const auto fields = DiagnosticSuggestionOutputExecutor::injectionFields(injection(" café 👍🏽"), testCase.result);
        ASSERT_EQ(fields.size(), 9u);
        std::vector<std::string> keys;
        for (const auto& [key, value] : fields) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"surfaceID", "revisionId", "displayID", "injected", "posted", "attempted",
                                                  "completionKind", "reason", "textToInjectLength"}));
        EXPECT_EQ(fields[0].second, kSurface);
        EXPECT_EQ(fields[1].second, "3");
        EXPECT_EQ(fields[2].second, "12");
        EXPECT_EQ(fields[3].second, testCase.result.succeeded() ? "true" : "false");
        EXPECT_EQ(fields[4].second, testCase.result.posted() ? "true" : "false");
        EXPECT_EQ(fields[5].second, testCase.result.attempted() ? "true" : "false");
        EXPECT_EQ(fields[6].second, testCase.completionKind);
        EXPECT_EQ(fields[7].second, testCase.result.reason());
        // Characters, not bytes: the user's text never enters a diagnostic.
        EXPECT_EQ(fields[8].second, "7");
    }
}

}  // namespace
}  // namespace corvaline
