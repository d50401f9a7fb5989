// The Docs coordinator's routing, binding, focus boundaries, Tab route guard and caret refreshes.

#include "Tests/Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinatorTestSupport.h"

#include <limits>

namespace corvaline::google_docs_runtime_testing {
namespace CORVALINE_FILE_LOCAL {

using Decision = RuntimeAdapterRoutingDecision;
using Direction = KeystrokeType::NavigationDirection;

class GoogleDocsSafariRuntimeCoordinatorTest : public GoogleDocsRuntimeCoordinatorTest {
protected:
    GoogleDocsSafariRuntimeCoordinatorTest() : GoogleDocsRuntimeCoordinatorTest(GoogleDocsEnterInputBehavior::projectedNewline) {}
};

TEST_F(GoogleDocsRuntimeCoordinatorTest, ClaimsAProcessOnlyWhileItsPageIsADocsDocument) {
    EXPECT_EQ(route(), Decision::handle);
    ASSERT_TRUE(coordinator->routeCache().contains(process));
    EXPECT_EQ(coordinator->routeCache().at(process).route.documentID, "docA");

    // A Docs page without a document: the process's entry goes.
    showDocument("https://docs.google.com/document/u/0/");
    EXPECT_EQ(route(), Decision::skip);
    EXPECT_FALSE(coordinator->routeCache().contains(process));

    showDocument(docsURL("docA"));
    ASSERT_EQ(route(), Decision::handle);
    // Another browser's event, or no process at all.
    EXPECT_EQ(coordinator->routingDecision("com.apple.Safari", process, observe()), Decision::skip);
    EXPECT_FALSE(coordinator->routeCache().contains(process));
    ASSERT_EQ(route(), Decision::handle);
    EXPECT_EQ(coordinator->routingDecision(chrome, std::nullopt, observe()), Decision::skip);
    EXPECT_EQ(coordinator->routingDecision(chrome, process + 1, observe()), Decision::skip);
    EXPECT_TRUE(coordinator->routeCache().contains(process));

    KeystrokeEvent key = tap->character('a');
    EXPECT_EQ(runtime->routingDecision(key, chrome), Decision::skip);
    EXPECT_EQ(runtime->routingDecision(refreshRequest(), chrome), Decision::skip);
}

TEST_F(GoogleDocsRuntimeCoordinatorTest, TheRetainedEditorSurvivesOnlyAnUnchangedPage) {
    coordinator->bindBrowserHostObservation(observe());
    EXPECT_EQ(host->invalidations, 1) << "nothing was bound before";
    coordinator->bindBrowserHostObservation(observe());
    EXPECT_EQ(host->invalidations, 1);
    showDocument(docsURL("docA", "t.1"));
    coordinator->bindBrowserHostObservation(observe());
    EXPECT_EQ(host->invalidations, 2);
    EXPECT_TRUE(coordinator->browserHostObservationBinding()->isCurrent(process));
}

TEST_F(GoogleDocsRuntimeCoordinatorTest, EnterInChromeEndsTheDocsScopeBeforeTheEngineSeesIt) {
    showSuggestion();
    ASSERT_EQ(coordinator->activeSurfaceTracker()->surfaceID, surfaceID("docA"));
    ASSERT_TRUE(route() == Decision::handle);
    // The router binds the page again while the engine resets.
    pipeline->duringReset = [this] { coordinator->bindBrowserHostObservation(observe()); };
    log.clear();
    host->cancelledOutputWork.clear();

    handle(tap->keystroke(KeystrokeType::enter(), 36, std::string("\r")));

    EXPECT_EQ(coordinator->focusBoundaryResetGeneration(), 1u);
    EXPECT_EQ(coordinator->completedFocusBoundaryResetGeneration(), 1u);
    EXPECT_EQ(resets(), (std::vector<std::string>{"reset:nil:googleDocsFocusBoundary:enter"}));
    EXPECT_EQ(host->cancelledOutputWork.front(), "googleDocsFocusBoundary:enter");
    EXPECT_FALSE(coordinator->routeCache().contains(process));
    EXPECT_FALSE(gate->hasVisibleAcceptance(process));
    EXPECT_FALSE(coordinator->activeSurfaceTracker()->surfaceID);
    EXPECT_FALSE(journal->snapshot().truthScopeID());
    // Then the engine has the key, and reads the document again for it.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1], "resetDone:googleDocsFocusBoundary:enter");
    EXPECT_EQ(log[2], "read");
}

TEST_F(GoogleDocsSafariRuntimeCoordinatorTest, EnterInSafariIsTypedText) {
    showSuggestion();
    log.clear();
    handle(tap->keystroke(KeystrokeType::enter(), 36, std::string("\r")));
    EXPECT_TRUE(resets().empty());
    EXPECT_EQ(coordinator->focusBoundaryResetGeneration(), 0u);
    EXPECT_TRUE(logged("engineKey"));
    EXPECT_TRUE(coordinator->routeCache().contains(process));
}

TEST_F(GoogleDocsRuntimeCoordinatorTest, AKeyDuringAPendingBoundaryResetResetsAgainFirst) {
    ASSERT_EQ(route(), Decision::handle);
    pipeline->holdNextResetNanoseconds = 10'000'000;
    auto escape = start(tap->keystroke(KeystrokeType::escape(), 53, std::nullopt));
    executor.runUntilIdle();
    ASSERT_TRUE(coordinator->focusBoundaryResetIsPending());
    auto typed = start(tap->character('x'));
    executor.runUntilIdle();
    settle();
    ASSERT_TRUE(escape.isFinished() && typed.isFinished());
    EXPECT_EQ(resets(), (std::vector<std::string>{"reset:nil:googleDocsFocusBoundary:escape",
                                                  "reset:nil:googleDocsFocusBoundary:character"}));
    // The second reset finished first, under the same boundary.
    EXPECT_EQ(log[2], "resetDone:googleDocsFocusBoundary:character");
    EXPECT_FALSE(coordinator->focusBoundaryResetIsPending());
}

TEST_F(GoogleDocsRuntimeCoordinatorTest, TheBoundaryCounterWrapsWithoutLeavingAResetPendingForEver) {
    constexpr uint64_t largest = std::numeric_limits<uint64_t>::max();
    coordinator->setFocusBoundaryGenerationsForTesting(largest, largest);
    coordinator->invalidateFocusScopedStateSynchronously(tap->character('a', KeyboardModifierFlags::command));
    EXPECT_EQ(coordinator->focusBoundaryResetGeneration(), 1u);
    EXPECT_EQ(coordinator->completedFocusBoundaryResetGeneration(), 0u);

    // A reset that began before the wrap ends after the wrapped boundary's own reset.
    coordinator->setFocusBoundaryGenerationsForTesting(largest, largest);
    pipeline->holdNextResetNanoseconds = 10'000'000;
    auto early = Task<void>::start([this] { return runtime->reset(std::nullopt, std::string("requested")); });
    executor.runUntilIdle();
    auto escape = start(tap->keystroke(KeystrokeType::escape(), 53, std::nullopt));
    executor.runUntilIdle();
    settle();
    ASSERT_TRUE(early.isFinished() && escape.isFinished());
    EXPECT_EQ(log.back(), "resetDone:requested");
    EXPECT_EQ(coordinator->focusBoundaryResetGeneration(), 1u);
    EXPECT_EQ(coordinator->completedFocusBoundaryResetGeneration(), 1u);
    EXPECT_FALSE(coordinator->focusBoundaryResetIsPending());

    // Keys are handled again without another reset.
    log.clear();
    ASSERT_EQ(route(), Decision::handle);
    handle(tap->character('b'));
    EXPECT_TRUE(resets().empty());
}

TEST_F(GoogleDocsRuntimeCoordinatorTest, ATabForAnotherDocumentResetsInsteadOfAccepting) {
    showSuggestion();
    showDocument(docsURL("docB"));
    coordinator->bindBrowserHostObservation(observe());
    ASSERT_EQ(coordinator->routingDecision(chrome, process, observe()), Decision::handle);
    const KeystrokeEvent tab = tap->tab();
    ASSERT_EQ(tap->press(tab), KeystrokeEventDisposition::consumeAndEmit) << "the gate takes the Tab";
    log.clear();
    handle(tab);
    EXPECT_EQ(resets(), (std::vector<std::string>{"reset:nil:googleDocsRouteChangedBeforeTabAcceptance"}));
    EXPECT_TRUE(output->posts.empty());
    EXPECT_FALSE(coordinator->focusBoundaryResetIsPending()) << "a captured Tab is no focus boundary";

    const auto validation = coordinator->googleDocsRouteAcceptanceValidation(process, surfaceID("docA"));
    EXPECT_FALSE(validation.allowsAcceptance);
    EXPECT_EQ(validation.reason, "documentMismatch");
    EXPECT_EQ(coordinator->googleDocsRouteAcceptanceValidation(std::nullopt, surfaceID("docA")).reason,
              "missingProcessIdentifier");
}

TEST_F(GoogleDocsRuntimeCoordinatorTest, ATabIsAcceptedOnTheTrackedDocumentOrWithoutATrackedSurface) {
    for (const bool tracked : {true, false}) {
        SCOPED_TRACE(tracked ? "tracked" : "untracked");
        draft = "Hello";
        output->posts.clear();
        showSuggestion();
        if (!tracked) coordinator->activeSurfaceTracker()->surfaceID.reset();
        const auto validation = coordinator->googleDocsRouteAcceptanceValidation(process, surfaceID("docA"));
        EXPECT_TRUE(validation.allowsAcceptance);
        EXPECT_EQ(validation.reason, "matchedDocument");
        EXPECT_EQ(validation.routeDocumentID, "docA");
        const KeystrokeEvent tab = tap->tab();
        ASSERT_EQ(tap->press(tab), KeystrokeEventDisposition::consumeAndEmit);
        log.clear();
        handle(tab);
        EXPECT_TRUE(resets().empty());
        EXPECT_EQ(output->posts.size(), 1u) << "the Tab reached the engine";
    }
}

TEST_F(GoogleDocsRuntimeCoordinatorTest, ACaretKeyRefreshesTheSurfaceUnlessACancellationOverlappedIt) {
    ASSERT_EQ(route(), Decision::handle);
    // An arrow ends the scope and asks for a caret refresh of its own.
    handle(tap->keystroke(KeystrokeType::navigation(Direction::left), 123, std::nullopt));
    EXPECT_EQ(host->settled, (std::vector<Reason>{Reason::caretMoved}));

    // A typed key the host also reports as moving the caret.
    host->caretMovingKey = [](const KeystrokeEvent& event) { return event.type.is<KeystrokeType::Character>(); };
    for (const bool overlapped : {false, true}) {
        SCOPED_TRACE(overlapped ? "overlapped" : "alone");
        host->settled.clear();
        ASSERT_EQ(route(), Decision::handle);
        if (overlapped) host->whileEngineHandlesKey = [this] { runtime->cancelPendingWork(std::string("requested")); };
        handle(tap->character('x'));
        EXPECT_EQ(std::count(host->settled.begin(), host->settled.end(), Reason::caretMoved), overlapped ? 0 : 1);
    }
}

TEST_F(GoogleDocsRuntimeCoordinatorTest, AResetOfOneSurfaceKeepsTheRoutesAndAnotherSurfacesTracker) {
    showSuggestion();
    run([this] { return runtime->reset(surfaceID("docZ"), std::string("requested")); });
    EXPECT_EQ(coordinator->activeSurfaceTracker()->surfaceID, surfaceID("docA"));
    EXPECT_TRUE(coordinator->routeCache().contains(process));
    EXPECT_TRUE(coordinator->browserHostObservationBinding()->observation());
    run([this] { return runtime->reset(surfaceID("docA"), std::string("requested")); });
    EXPECT_FALSE(coordinator->activeSurfaceTracker()->surfaceID);

    const int invalidations = host->invalidations;
    coordinator->docsAccessibilitySupportedDocuments().insert({.processIdentifier = process, .documentID = "docA", .documentTabID = "t.0"});
    run([this] { return runtime->reset(std::nullopt, std::string("requested")); });
    EXPECT_TRUE(coordinator->routeCache().empty());
    EXPECT_TRUE(coordinator->docsAccessibilitySupportedDocuments().empty());
    EXPECT_FALSE(coordinator->boundBrowserRouteSnapshot());
    EXPECT_FALSE(coordinator->browserHostObservationBinding()->observation());
    EXPECT_EQ(host->invalidations, invalidations + 1);
}

}  // namespace
}  // namespace corvaline::google_docs_runtime_testing
