// The engine's reads through the draft journal, and the route guard before an injection.

#include "Tests/Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinatorTestSupport.h"

namespace corvaline::google_docs_runtime_testing {
namespace CORVALINE_FILE_LOCAL {

using Decision = RuntimeAdapterRoutingDecision;
using Result = Coordinator::Runtime::ContractsReadResult;

class GoogleDocsRuntimeReadsTest : public GoogleDocsRuntimeCoordinatorTest {
protected:
    // The journal holds the page's draft as a verified read proved it.
    void adoptPage() {
        ASSERT_EQ(route(), Decision::handle);
        run([this] { return runtime->refreshSurfaceProof(refreshRequest()); });
        ASSERT_TRUE(journal->snapshot().truthScopeID());
        ASSERT_EQ(journal->snapshot().baseDraft(), draft);
    }
    Coordinator::ContractsReadResultReader contracts(std::function<GoogleDocsSurfaceContractsReadAttempt()> attempt) {
        return Coordinator::contractsReadClosure(
            journal,
            [attempt](const std::optional<AXUIElement>&, uint64_t, const GoogleDocsScopedInputBuffer&) { return attempt(); },
            tracker);
    }
    Result read(const Coordinator::ContractsReadResultReader& reader) {
        return reader(AXUIElement::application(process), 9);
    }
    // A typed key, journaled while a read is under way.
    void typeDuringRead() {
        draft += "x";
        coordinator->updateDraftTruth(tap->character('x'));
    }

    std::shared_ptr<GoogleDocsActiveSurfaceTracker> tracker = std::make_shared<GoogleDocsActiveSurfaceTracker>();
};

TEST_F(GoogleDocsRuntimeReadsTest, AContractsReadCountsOnlyWhenTheJournalReconcilesIt) {
    adoptPage();
    tracker->surfaceID = "before";
    const auto overtaken = contracts([this] {
        const GoogleDocsSurfaceContractsRead stale = contractsRead(9);
        typeDuringRead();
        return GoogleDocsSurfaceContractsReadAttempt::available(stale);
    });
    EXPECT_EQ(read(overtaken), Result::unavailable(true, "draftTruthReconciliationRejected"));
    EXPECT_EQ(tracker->surfaceID, "before");

    const auto definitive = contracts([] { return GoogleDocsSurfaceContractsReadAttempt::definitiveUnavailable("emptyDocument"); });
    EXPECT_EQ(read(definitive), Result::unavailable(false, "emptyDocument"));
    const auto retryable = contracts([] { return GoogleDocsSurfaceContractsReadAttempt::retryableUnavailable("editorNotFound"); });
    EXPECT_EQ(read(retryable), Result::unavailable(true, "editorNotFound"));
    EXPECT_EQ(tracker->surfaceID, "before");

    const auto current = contracts([this] { return GoogleDocsSurfaceContractsReadAttempt::available(contractsRead(9)); });
    EXPECT_EQ(read(current), Result::available(runtimeSurfaceContracts(contractsRead(9).contracts)));
    EXPECT_EQ(tracker->surfaceID, surfaceID("docA"));
}

TEST_F(GoogleDocsRuntimeReadsTest, ASuggestionSurfaceReadWithoutAnObservationIsTakenAsItComes) {
    adoptPage();
    const auto reader = [this](bool observed, bool overtaken) {
        return Coordinator::suggestionSurfaceClosure(
            journal,
            [this, observed, overtaken](const std::optional<AXUIElement>&, uint64_t revisionId, const GoogleDocsScopedInputBuffer&) {
                GoogleDocsRuntimeSuggestionSurfaceRead read{.surface = fieldSurface(revisionId), .observation = std::nullopt};
                if (observed) read.observation = contractsRead(revisionId).observation;
                if (overtaken) typeDuringRead();
                return std::optional(read);
            },
            tracker);
    };
    EXPECT_FALSE(reader(true, true)(std::nullopt, 9));
    EXPECT_FALSE(tracker->surfaceID);
    currentSurfaceID = surfaceID("docA", "t.1");
    const std::optional<SuggestionSurfaceState> unobserved = reader(false, true)(std::nullopt, 9);
    ASSERT_TRUE(unobserved);
    EXPECT_EQ(tracker->surfaceID, surfaceID("docA", "t.1"));

    const auto none = Coordinator::suggestionSurfaceClosure(journal, nullptr, tracker);
    EXPECT_FALSE(none(std::nullopt, 9));
}

TEST_F(GoogleDocsRuntimeReadsTest, TheInjectionGuardTypesOnlyIntoTheObservedDocumentAndTab) {
    const auto guard = Coordinator::makeRouteInjectionGuard(processTarget, chrome, "googleDocsChrome", binding);
    coordinator->bindBrowserHostObservation(observe());
    const SuggestionSurfaceState surface = fieldSurface(1);
    EXPECT_FALSE(guard(surface)) << "the runtime serves no process";
    processTarget->processIdentifier = process;
    EXPECT_TRUE(guard(surface));

    struct Case {
        const char* label;
        std::string url;
    };
    for (const Case& test : {Case{"another tab of the document", docsURL("docA", "t.1")},
                             Case{"another document", docsURL("docB")},
                             Case{"no document", "https://docs.google.com/document/u/0/"}}) {
        SCOPED_TRACE(test.label);
        showDocument(test.url);
        coordinator->bindBrowserHostObservation(observe());
        EXPECT_FALSE(guard(surface));
    }
    showDocument(docsURL("docA"));
    EXPECT_FALSE(guard(surface)) << "the bound observation no longer validates";
    coordinator->bindBrowserHostObservation(observe());
    EXPECT_TRUE(guard(surface));
    coordinator->clearBrowserHostObservation();
    EXPECT_FALSE(guard(surface));
}

TEST_F(GoogleDocsRuntimeReadsTest, ADeferredDisplayRetryOutlivingItsLifecycleOrCoordinatorDoesNothing) {
    const KeystrokeEvent key = tap->character('a');
    runtime->inputResolutionDidComplete(key, "com.apple.Safari");
    runtime->inputResolutionDidComplete(key, chrome);
    // A cancellation before the task runs makes it give up; the coordinator may also be gone.
    runtime->cancelPendingWork(std::string("requested"));
    runtime->inputResolutionDidComplete(key, chrome);
    coordinator.reset();
    executor.runUntilIdle();
    EXPECT_FALSE(coordinator);
}

}  // namespace
}  // namespace corvaline::google_docs_runtime_testing
