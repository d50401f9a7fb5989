// When the coordinator runs the host's structural discovery and the document's accessibility
// preparation: one discovery at a time, unforced preparations only for documents not yet seen
// supported, and one preparation per document however many refreshes overlap.

#include "Tests/Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinatorTestSupport.h"

namespace corvaline::google_docs_runtime_testing {
namespace CORVALINE_FILE_LOCAL {

using Decision = RuntimeAdapterRoutingDecision;

class GoogleDocsPreparationSchedulingTest : public GoogleDocsRuntimeCoordinatorTest {
protected:
    GoogleDocsAccessibilitySupportKey docA() const {
        return {.processIdentifier = process, .documentID = "docA", .documentTabID = "t.0"};
    }
    bool supported() { return coordinator->docsAccessibilitySupportedDocuments().contains(docA()); }
    void refresh(Reason reason) {
        run([this, reason] { return runtime->refreshSurfaceProof(refreshRequest(reason)); });
    }
};

TEST_F(GoogleDocsPreparationSchedulingTest, TypingQuicklyStartsOneDiscoveryAndOnlyWhileTheHostNeedsOne) {
    ASSERT_EQ(route(), Decision::handle);
    handle(tap->character('a'));
    EXPECT_EQ(discoveries, 0) << "the host's cache needs no discovery";

    discoveryRequired = true;
    std::vector<Task<void>> keys;
    for (const char letter : {'b', 'c', 'd'}) {
        keys.push_back(start(tap->character(letter)));
        executor.runUntilIdle();
    }
    EXPECT_EQ(discoveries, 1) << "a key while a discovery runs starts none";
    settle();
    for (const Task<void>& key : keys) EXPECT_TRUE(key.isFinished());
    EXPECT_FALSE(coordinator->structuralDiscoveryTask()) << "a finished discovery is dropped";
    handle(tap->character('e'));
    EXPECT_EQ(discoveries, 2);

    // A cancellation drops a running discovery, so the next key may start another.
    keys.push_back(start(tap->character('f')));
    executor.runUntilIdle();
    ASSERT_TRUE(coordinator->structuralDiscoveryTask());
    runtime->cancelPendingWork(std::string("requested"));
    EXPECT_FALSE(coordinator->structuralDiscoveryTask());
    settle();
}

TEST_F(GoogleDocsPreparationSchedulingTest, OnlyForcedRefreshesPrepareADocumentAlreadySeenSupported) {
    ASSERT_EQ(route(), Decision::handle);
    refresh(Reason::viewportChanged);
    EXPECT_EQ(preparations, (std::vector<std::string>{"docsAccessibility.refresh.viewportChanged"}));
    EXPECT_TRUE(supported());

    refresh(Reason::viewportChanged);
    refresh(Reason::hostTextSettled);
    EXPECT_EQ(preparations.size(), 1u) << "a supported document is not prepared again unforced";
    refresh(Reason::caretMoved);
    EXPECT_EQ(preparations.back(), "docsAccessibility.refresh.caretMoved");

    // A report without braille support takes the document out again.
    preparedBraille = false;
    refresh(Reason::mouseFocusChanged);
    EXPECT_EQ(preparations.size(), 3u);
    EXPECT_FALSE(supported());
    refresh(Reason::viewportChanged);
    EXPECT_EQ(preparations.size(), 4u);

    // A full reset forgets every document.
    preparedBraille = true;
    refresh(Reason::appSwitch);
    ASSERT_TRUE(supported());
    run([this] { return runtime->reset(std::nullopt, "focusBoundary"); });
    EXPECT_TRUE(coordinator->docsAccessibilitySupportedDocuments().empty());
}

TEST_F(GoogleDocsPreparationSchedulingTest, AFocusBoundaryForgetsEveryDocument) {
    ASSERT_EQ(route(), Decision::handle);
    refresh(Reason::viewportChanged);
    ASSERT_TRUE(supported());
    handle(tap->keystroke(KeystrokeType::enter(), 36, std::string("\r")));
    EXPECT_TRUE(coordinator->docsAccessibilitySupportedDocuments().empty());
    ASSERT_EQ(route(), Decision::handle);
    refresh(Reason::viewportChanged);
    EXPECT_EQ(preparations.size(), 2u) << "the next unforced refresh prepares the document again";
}

TEST_F(GoogleDocsPreparationSchedulingTest, NoRouteNoPreparation) {
    refresh(Reason::caretMoved);
    EXPECT_TRUE(preparations.empty()) << "the process's Docs route was never claimed";
}

// Two overlapping refreshes of one document: a second preparation reading readiness before the
// page reacted to the first one's shortcut would post it again and switch the support off.
TEST_F(GoogleDocsPreparationSchedulingTest, OverlappingRefreshesOfOneDocumentShareOnePreparation) {
    ASSERT_EQ(route(), Decision::handle);
    preparationNanoseconds = 200'000'000;
    auto first = Task<void>::start([this] { return runtime->refreshSurfaceProof(refreshRequest(Reason::appSwitch)); });
    executor.runUntilIdle();
    ASSERT_EQ(preparations.size(), 1u);
    // The caret refresh settles 80 ms first, then meets the running preparation.
    auto second = Task<void>::start([this] { return runtime->refreshSurfaceProof(refreshRequest(Reason::caretMoved)); });
    settle();
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(preparations, (std::vector<std::string>{"docsAccessibility.refresh.appSwitch"}));
    EXPECT_TRUE(supported());

    // Once it ended, the next forced refresh prepares afresh.
    refresh(Reason::caretMoved);
    EXPECT_EQ(preparations.size(), 2u);
}

// A report that arrives after a reset marks nothing.
TEST_F(GoogleDocsPreparationSchedulingTest, AReportOutlivingItsLifecycleIsIgnored) {
    ASSERT_EQ(route(), Decision::handle);
    preparationNanoseconds = 200'000'000;
    auto refreshing = Task<void>::start([this] { return runtime->refreshSurfaceProof(refreshRequest(Reason::appSwitch)); });
    executor.runUntilIdle();
    runtime->cancelPendingWork(std::string("requested"));
    settle();
    EXPECT_TRUE(refreshing.isFinished());
    EXPECT_EQ(preparations.size(), 1u);
    EXPECT_FALSE(supported());
}

}  // namespace
}  // namespace corvaline::google_docs_runtime_testing
