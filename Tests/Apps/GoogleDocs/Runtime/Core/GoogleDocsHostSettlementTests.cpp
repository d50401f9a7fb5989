// What the coordinator journals per key, how it waits for the browser to settle journaled and
// injected text before reading the document again, and how it recovers when a paste proof fails.
// The output executor here types at once; the test links its callbacks to the journal and the
// coordinator as the live output context does.

#include "Tests/Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinatorTestSupport.h"

#include "Application/AppCatalog/SupportedApps.h"
#include "Application/Runtime/Adapters/NativeMacRuntimeSupport.h"

namespace corvaline::google_docs_runtime_testing {
namespace CORVALINE_FILE_LOCAL {

using Decision = RuntimeAdapterRoutingDecision;
using Direction = KeystrokeType::NavigationDirection;
using Requirement = GoogleDocsDraftReadRequirement;
using Outcome = GoogleDocsInjectedTextRollbackOutcome;

class GoogleDocsHostSettlementTest : public GoogleDocsRuntimeCoordinatorTest {
protected:
    explicit GoogleDocsHostSettlementTest(GoogleDocsEnterInputBehavior enter = GoogleDocsEnterInputBehavior::focusBoundary)
        : GoogleDocsRuntimeCoordinatorTest(enter) {
        // The document shows typed text only once the test says the browser caught up.
        output->onTyped = [this](const std::string& text) {
            if (documentCatchesUp) draft += text;
            segment = journal->recordInjectedText(text, currentSurfaceID);
            recordedFence = segment ? journal->snapshot().mutationFence() : std::nullopt;
        };
        output->onInjected = [this](const SuggestionAuthorizedInjection& injection, const SuggestionSurfaceState& surface) {
            ++completions;
            if (const std::optional<uint64_t> fence = std::exchange(recordedFence, std::nullopt)) {
                coordinator->injectionDidRecordDraftTruthMutation(injection, surface, *fence);
            }
        };
    }

    // The refreshes so far and the time.
    struct Mark {
        std::size_t index = 0;
        uint64_t time = 0;
    };
    Mark now() const { return {host->settled.size(), Clock::uptimeNanoseconds()}; }
    // Settled refreshes since the mark, as virtual milliseconds after it.
    std::vector<uint64_t> settledRefreshesSince(const Mark& mark) const {
        std::vector<uint64_t> found;
        for (std::size_t index = mark.index; index < host->settled.size(); ++index) {
            if (host->settled[index] == Reason::hostTextSettled) found.push_back((host->settledAt[index] - mark.time) / 1'000'000);
        }
        return found;
    }
    void acceptWithTab() {
        const KeystrokeEvent tab = tap->tab();
        ASSERT_EQ(tap->press(tab), KeystrokeEventDisposition::consumeAndEmit) << "the gate takes the Tab";
        handle(tab);
        ASSERT_EQ(output->posts.size(), 1u) << "the suggestion was not typed";
    }
    // A pasted segment in the journal, as the Safari executor leaves it before its proof.
    uint64_t pasteSegment(const std::string& text) {
        std::optional<uint64_t> pasted = journal->recordInjectedText(text, currentSurfaceID);
        EXPECT_TRUE(pasted) << "the journal ignored the paste";
        return pasted.value_or(0);
    }

    bool documentCatchesUp = false;
    std::optional<uint64_t> segment;
    std::optional<uint64_t> recordedFence;
    int completions = 0;
};

// A key's entry in the journal, read back through the snapshot.
TEST_F(GoogleDocsHostSettlementTest, EachKeyIsJournaledByTheTable) {
    ASSERT_EQ(route(), Decision::handle);
    struct Case {
        const char* name;
        KeystrokeEvent event;
        bool journalKeepsText;  // an insert over the prior text; false: an invalidate
        bool touched;           // false: the journal is left exactly as it was
    };
    const KeystrokeEvent letter = tap->character('x');
    const KeystrokeEvent paste = tap->character('v', KeyboardModifierFlags::command);
    const KeystrokeEvent selectAll = tap->character('a', KeyboardModifierFlags::command);
    const KeystrokeEvent copy = tap->character('c', KeyboardModifierFlags::command);
    const KeystrokeEvent arrow = tap->keystroke(KeystrokeType::navigation(Direction::left), 123, std::nullopt);
    ASSERT_TRUE(paste.isGenericHostTextMutation());
    ASSERT_FALSE(host->canProjectWithoutLiveRead(paste));
    const std::vector<Case> cases = {
        {"projectable letter", letter, true, true},
        {"unprojectable paste", paste, false, true},
        {"select all", selectAll, false, true},
        {"copy", copy, true, false},
        {"arrow", arrow, false, true},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        journal->clear();
        coordinator->updateDraftTruth(tap->character('q'));
        coordinator->activeSurfaceTracker()->surfaceID = currentSurfaceID;
        const GoogleDocsScopedInputBuffer before = journal->snapshot();
        ASSERT_EQ(before.text(), "q");
        coordinator->updateDraftTruth(entry.event);
        const GoogleDocsScopedInputBuffer after = journal->snapshot();
        if (!entry.touched) {
            EXPECT_EQ(after, before);
        } else if (entry.journalKeepsText) {
            EXPECT_EQ(after.text(), "qx");
            EXPECT_NE(after.mutationFence(), before.mutationFence());
        } else {
            EXPECT_TRUE(after.text().empty()) << "an invalidate drops the journaled draft";
            EXPECT_NE(after.mutationFence(), before.mutationFence());
        }
        const bool navigation = entry.event.type.is<KeystrokeType::Navigation>();
        EXPECT_EQ(coordinator->activeSurfaceTracker()->surfaceID.has_value(), !navigation);
    }

    // A key of a process without a full route, or naming none, clears the journal.
    for (const std::optional<int32_t> target : {std::optional<int32_t>(process + 1), std::optional<int32_t>()}) {
        coordinator->updateDraftTruth(tap->character('q'));
        ASSERT_TRUE(journal->snapshot().truthScopeID());
        KeystrokeEvent stray = tap->character('y');
        stray.targetProcessIdentifier = target;
        coordinator->updateDraftTruth(stray);
        EXPECT_FALSE(journal->snapshot().truthScopeID());
    }
}

TEST_F(GoogleDocsHostSettlementTest, AnAcceptedTabIsSettledOnceThenReadUntilItsTextShows) {
    showSuggestion();
    const Mark mark = now();
    acceptWithTab();
    EXPECT_EQ(completions, 1);
    // The completion and the Tab's own scheduling both asked; one verification ran, and the
    // injected text, still missing from the document, was read for twice more.
    EXPECT_EQ(settledRefreshesSince(mark), (std::vector<uint64_t>{80, 160, 240}));
    EXPECT_FALSE(coordinator->hostSettlementTask());
    EXPECT_FALSE(coordinator->hostSettlementRequirement());
    EXPECT_FALSE(coordinator->injectedTextVerificationTask());
    EXPECT_FALSE(coordinator->injectedTextVerificationFence()) << "a finished verification clears its fence";
}

TEST_F(GoogleDocsHostSettlementTest, KeysWithTheSameUnsettledFenceShareOneVerification) {
    ASSERT_EQ(route(), Decision::handle);
    handle(tap->character('a'));
    const Mark mark = now();
    auto first = start(tap->character('b'));
    executor.runUntilIdle();
    ASSERT_TRUE(coordinator->hostSettlementTask());
    const Task<void> verification = *coordinator->hostSettlementTask();
    const std::optional<Requirement> requirement = coordinator->hostSettlementRequirement();
    // The same fence asked again: nothing new.
    coordinator->injectionDidRecordDraftTruthMutation(
        *SuggestionAuthorizedInjection::make(1, currentSurfaceID, 1, 1, "x", "x"), fieldSurface(1),
        *journal->snapshot().mutationFence());
    EXPECT_EQ(*coordinator->hostSettlementTask(), verification);
    // A newer fence replaces it.
    auto second = start(tap->character('c'));
    executor.runUntilIdle();
    ASSERT_TRUE(coordinator->hostSettlementTask());
    EXPECT_NE(*coordinator->hostSettlementTask(), verification);
    EXPECT_TRUE(verification.isCancelled());
    EXPECT_NE(coordinator->hostSettlementRequirement(), requirement);
    settle();
    EXPECT_EQ(settledRefreshesSince(mark), (std::vector<uint64_t>{80}));
}

TEST_F(GoogleDocsHostSettlementTest, SettlementWaitsForARunningDiscoveryBeforeReading) {
    ASSERT_EQ(route(), Decision::handle);
    discoveryRequired = true;
    discoveryNanoseconds = 200'000'000;
    const Mark mark = now();
    handle(tap->character('a'));
    EXPECT_EQ(discoveries, 1);
    EXPECT_EQ(settledRefreshesSince(mark), (std::vector<uint64_t>{200}));
}

TEST_F(GoogleDocsHostSettlementTest, NothingPendingNoVerification) {
    ASSERT_EQ(route(), Decision::handle);
    handle(tap->character('a'));
    coordinator->scheduleInjectedTextVerificationIfNeeded(currentSurfaceID, true);
    EXPECT_FALSE(coordinator->injectedTextVerificationTask());
}

// The factory's relay between the output executor's callbacks and the coordinator it built.
TEST_F(GoogleDocsHostSettlementTest, TheRelayDeliversOnlyTheLastRecordedFenceOnce) {
    host->contractsRead = [this](uint64_t revisionId) { return GoogleDocsSurfaceContractsReadAttempt::available(contractsRead(revisionId)); };
    // The coordinator as its row builds it, on the runtime the entry makes of it.
    coordinator = Coordinator::live(host, gate);
    runtime = NativeAppRuntimeAdapter::make(
        NativeMacRuntimeSupport::assemble(supportedApp("google-docs-chrome"), coordinator, gate).arguments);
    ASSERT_TRUE(host->outputContext);
    ASSERT_EQ(route(), Decision::handle);
    run([this] { return runtime->refreshSurfaceProof(refreshRequest()); });
    ASSERT_EQ(coordinator->activeSurfaceTracker()->surfaceID, currentSurfaceID) << "the page was not read";

    const GoogleDocsRuntimeOutputContext& context = *host->outputContext;
    ASSERT_TRUE(context.didRecordInjectedText(" wor", currentSurfaceID));
    ASSERT_TRUE(context.didRecordInjectedText("ld", currentSurfaceID));
    const std::optional<uint64_t> fence = coordinator->draftTruthSession()->snapshot().mutationFence();
    ASSERT_TRUE(fence);
    const SuggestionAuthorizedInjection injection = *SuggestionAuthorizedInjection::make(1, currentSurfaceID, 1, 1, " world", "ld");
    context.didCompleteInjection(injection, fieldSurface(1));
    EXPECT_EQ(coordinator->hostSettlementRequirement(), Requirement::authoritativeAfterHostSettlement(*fence));
    runtime->cancelPendingWork(std::string("requested"));
    context.didCompleteInjection(injection, fieldSurface(1));
    EXPECT_FALSE(coordinator->hostSettlementTask()) << "the fence was taken by the first completion";

    // A text the journal ignores leaves no fence behind for its completion.
    EXPECT_FALSE(context.didRecordInjectedText("more", surfaceID("docB")));
    context.didCompleteInjection(injection, fieldSurface(1));
    EXPECT_FALSE(coordinator->hostSettlementTask());
}

class GoogleDocsSafariHostSettlementTest : public GoogleDocsHostSettlementTest {
protected:
    GoogleDocsSafariHostSettlementTest() : GoogleDocsHostSettlementTest(GoogleDocsEnterInputBehavior::projectedNewline) {}

    // The paste proof failed: the relay's road from the rollback to the coordinator.
    void rejectProof(uint64_t pasted) { coordinator->injectedTextProofDidFail(journal->rollbackInjectedText(pasted, currentSurfaceID)); }
};

TEST_F(GoogleDocsSafariHostSettlementTest, AConfirmedProofReadsAtOnceAndOnlyOncePerFence) {
    showSuggestion();
    const uint64_t pasted = pasteSegment(" world");
    ASSERT_TRUE(journal->markInjectedTextHostConsumed(pasted, currentSurfaceID));
    const Mark mark = now();
    coordinator->scheduleInjectedTextVerificationIfNeeded(currentSurfaceID, true);
    ASSERT_TRUE(coordinator->injectedTextVerificationTask());
    const Task<void> verification = *coordinator->injectedTextVerificationTask();
    coordinator->scheduleInjectedTextVerificationIfNeeded(currentSurfaceID, true);
    EXPECT_EQ(*coordinator->injectedTextVerificationTask(), verification) << "the same fence starts nothing new";
    settle();
    EXPECT_EQ(settledRefreshesSince(mark), (std::vector<uint64_t>{0, 80}));
    EXPECT_FALSE(coordinator->injectedTextVerificationFence());
}

TEST_F(GoogleDocsSafariHostSettlementTest, ARejectedProofRollsBackAndRecoversByAnAuthoritativeRead) {
    enum class Kind { removedAwaitingSettlement,
                      removedNothingPending,
                      invalidated };
    for (const Kind kind : {Kind::removedAwaitingSettlement, Kind::removedNothingPending, Kind::invalidated}) {
        SCOPED_TRACE(static_cast<int>(kind));
        draft = "Hello";
        showSuggestion();
        // A typed letter before the paste still waits for host settlement once the paste is gone.
        std::optional<Task<void>> typed;
        if (kind == Kind::removedAwaitingSettlement) {
            typed = start(tap->character('!'));
            executor.runUntilIdle();
        }
        const uint64_t pasted = pasteSegment(" world");
        const Mark mark = now();
        Outcome outcome = journal->rollbackInjectedText(pasted, currentSurfaceID);
        ASSERT_TRUE(outcome.is<Outcome::Removed>());
        if (kind == Kind::invalidated) {
            // A rollback the journal could not project over: it cleared itself.
            GoogleDocsDraftTruthRecoveryFence fence = outcome.as<Outcome::Removed>()->fence;
            fence.readRequirement = Requirement::immediate();
            journal->clear();
            outcome = Outcome::invalidated(fence);
        }
        coordinator->injectedTextProofDidFail(outcome);
        EXPECT_EQ(coordinator->hostSettlementTask().has_value(), kind == Kind::removedAwaitingSettlement)
            << "only a journal still awaiting settlement is settled before the read";
        settle();
        EXPECT_EQ(settledRefreshesSince(mark), (std::vector<uint64_t>{80}));
        EXPECT_FALSE(coordinator->hostSettlementTask());
    }
}

TEST_F(GoogleDocsSafariHostSettlementTest, ARejectionAfterMovingToAnotherDocumentIsIgnored) {
    showSuggestion();
    handle(tap->character('!'));
    const uint64_t pasted = pasteSegment(" world");
    showDocument(docsURL("docB"));
    coordinator->bindBrowserHostObservation(observe());
    const Mark mark = now();
    rejectProof(pasted);
    settle();
    EXPECT_TRUE(settledRefreshesSince(mark).empty());
}

TEST_F(GoogleDocsSafariHostSettlementTest, AnUnprovenTransactionIsReadOnceUnlessTheSurfaceChangedMeanwhile) {
    showSuggestion();
    const uint64_t pasted = pasteSegment(" world");
    Mark mark = now();
    coordinator->injectedTextTransactionDidFinishWithoutConsumptionProof(pasted, currentSurfaceID, "proofTimedOut");
    settle();
    EXPECT_EQ(settledRefreshesSince(mark), (std::vector<uint64_t>{0}));

    mark = now();
    coordinator->injectedTextTransactionDidFinishWithoutConsumptionProof(pasted, currentSurfaceID, "proofTimedOut");
    coordinator->activeSurfaceTracker()->surfaceID = surfaceID("docA", "t.1");
    settle();
    EXPECT_TRUE(settledRefreshesSince(mark).empty()) << "the tracked surface changed during the yield";
}

}  // namespace
}  // namespace corvaline::google_docs_runtime_testing
