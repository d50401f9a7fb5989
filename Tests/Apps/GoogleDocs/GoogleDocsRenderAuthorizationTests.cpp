#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsDraftTruthTestSupport.h"
#include "Tests/Apps/GoogleDocs/GoogleDocsSurfaceReadTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Result = GoogleDocsChromeRenderSurfaceAuthorizationResult;
using Physical = HostPhysicalInputCaptureFence;

class GoogleDocsRenderAuthorizationTest : public GoogleDocsSurfaceReadTest {
protected:
    void SetUp() override {
        openChrome();
        process = freshDocsProcessIdentifier();
        proof = docsSurface(surfaceID, chromeDraft);
    }

    // A journal of the fresh process whose read started with every keystroke settled.
    Buffer::Fields settledJournal() const {
        const auto now = CaptureFence::snapshot(process);
        return {.surfaceID = surfaceID,
                .truthScopeID = "scope",
                .mutationFence = 0,
                .expectedDocumentID = "1AbC_dEf-123",
                .expectedDocumentTabID = "t.0",
                .processIdentifier = process,
                .hostTextMutationGenerationAtReadStart = now.capturedGeneration,
                .hostDeliveryGenerationAtReadStart = now.hostDeliveryGeneration,
                .runtimeResolutionGenerationAtReadStart = now.runtimeResolutionGeneration,
                .journaledHostTextMutationGeneration = now.capturedGeneration};
    }
    Result authorize(const Buffer& buffer, const SuggestionSurfaceState& current) {
        return core->renderSurfaceAuthorizationResult(root(), std::nullopt, 5, current, proof, buffer, reader);
    }
    Result authorize(const Buffer& buffer) { return authorize(buffer, proof); }

    int32_t process = 0;
    SuggestionSurfaceState proof;
};

TEST_F(GoogleDocsRenderAuthorizationTest, AuthorizesTheSurfaceUnderBothSnapshots) {
    captureKeystroke(process);
    settleHost(process);
    const auto result = authorize(Buffer(settledJournal()));
    const auto* authorized = result.as<Result::Authorized>();
    ASSERT_TRUE(authorized);
    const auto& authorization = authorized->authorization;
    EXPECT_EQ(authorization.surface.draft, chromeDraft);
    EXPECT_EQ(authorization.surface.revisionId, 5u);
    EXPECT_EQ(authorization.processIdentifier, process);
    EXPECT_EQ(authorization.textMutationSnapshot, CaptureFence::snapshot(process));
    EXPECT_EQ(authorization.physicalInputSnapshot, Physical::snapshot(process));
    // The fresh discovery was recorded.
    EXPECT_TRUE(core->liveCandidateCache().hasEntry());
    // The same surface is what an accepted suggestion is typed into.
    EXPECT_EQ(core->injectionSurfaceState(root(), std::nullopt, 5, proof, proof, Buffer(settledJournal()), reader),
              std::optional(authorization.surface));
}

TEST_F(GoogleDocsRenderAuthorizationTest, AFailedProofIsRetryableOnlyWhileTheLastMutationAwaitsTheHost) {
    const auto another = docsSurface("googleDocs.chrome:1AbC_dEf-123:t.0:1x1x1x1", chromeDraft);
    // The journal's last mutation, 7, is not settled; the fences are copied as they stand.
    auto unsettled = settledJournal();
    unsettled.mutationFence = 7;
    unsettled.hostSettledMutationFence = std::nullopt;
    const GoogleDocsChromeHostSettlementRenderDeferral deferral{
        .processIdentifier = process,
        .mutationFence = 7,
        .hostSettledMutationFence = std::nullopt,
        .capturedGeneration = unsettled.hostTextMutationGenerationAtReadStart,
        .hostDeliveryGeneration = unsettled.hostDeliveryGenerationAtReadStart,
        .runtimeResolutionGeneration = unsettled.runtimeResolutionGenerationAtReadStart};
    EXPECT_EQ(authorize(Buffer(unsettled), another), Result::retryableHostSettlement(deferral));
    // With every check passing it is still authorized.
    EXPECT_TRUE(authorize(Buffer(unsettled)).is<Result::Authorized>());

    auto settledFence = unsettled;
    settledFence.hostSettledMutationFence = 7;
    EXPECT_EQ(authorize(Buffer(settledFence), another), Result::definitiveRejected());
    auto noMutation = unsettled;
    noMutation.mutationFence = 0;
    EXPECT_EQ(authorize(Buffer(noMutation), another), Result::definitiveRejected());

    // Without a process nothing is read.
    auto noProcess = unsettled;
    noProcess.processIdentifier = std::nullopt;
    host->clearRequests();
    EXPECT_EQ(authorize(Buffer(noProcess)), Result::definitiveRejected());
    EXPECT_TRUE(host->requests().empty());
}

TEST_F(GoogleDocsRenderAuthorizationTest, RefusesWhatMovedOrIsUndecided) {
    struct Case {
        std::string name;
        std::function<Buffer::Fields()> journal;
    };
    const Case cases[] = {
        // Captured ahead of its delivery when the read started.
        {"captured ahead of delivery",
         [this]() {
             captureKeystroke(process);
             auto fields = settledJournal();
             fields.hostDeliveryGenerationAtReadStart = std::nullopt;
             return fields;
         }},
        {"a keystroke after the snapshot",
         [this]() {
             auto fields = settledJournal();
             captureKeystroke(process);
             return fields;
         }},
        {"undecided physical input",
         [this]() {
             Physical::State::recordCapture(process);
             return settledJournal();
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SetUp();
        EXPECT_EQ(authorize(Buffer(test.journal())), Result::definitiveRejected());
        // The fence is process-wide: decide what this case captured, and nothing more.
        if (!Physical::snapshot(process).isSettled()) Physical::State::recordDispositionResolved(process);
        ASSERT_TRUE(Physical::snapshot(process).isSettled());
    }
    // Input captured while the surface is read, after the snapshot was checked: the build under
    // both fences refuses it.
    const std::function<void(int32_t)> capturedDuringTheRead[] = {
        [](int32_t at) { captureKeystroke(at); },
        [](int32_t at) { Physical::State::recordCapture(at); },
    };
    for (const auto& capture : capturedDuringTheRead) {
        SetUp();
        const auto journal = settledJournal();
        bool captured = false;
        host->modifyElement(processIdentifier, "text-target", [&](ax::SimulatedElement& node) {
            node.behaviour = std::make_shared<RunsWhenRead>("AXValue", [&] {
                if (!std::exchange(captured, true)) capture(process);
            });
        });
        EXPECT_EQ(authorize(Buffer(journal)), Result::definitiveRejected());
        EXPECT_TRUE(captured);
        if (!Physical::snapshot(process).isSettled()) Physical::State::recordDispositionResolved(process);
        ASSERT_TRUE(Physical::snapshot(process).isSettled());
    }
    // A selection, or a moved editor whose surface identifier changed.
    SetUp();
    setRange("text-target", 3, 2);
    EXPECT_EQ(authorize(Buffer(settledJournal())), Result::definitiveRejected());
    SetUp();
    setFrame("appview", {140, 150, 1100, 1200});
    EXPECT_EQ(authorize(Buffer(settledJournal())), Result::definitiveRejected());
    SetUp();
    EXPECT_TRUE(authorize(Buffer(settledJournal())).is<Result::Authorized>());
}

// Without a projected proof the editor is discovered afresh and read authoritatively, even in
// Chrome; that read does not compare the two proofs' drafts.
TEST_F(GoogleDocsRenderAuthorizationTest, InjectionStateWithoutAProjectedProofReadsAuthoritatively) {
    auto rendered = proof;
    rendered.draft = "Quarterly notes";
    EXPECT_FALSE(core->liveCandidateCache().hasEntry());
    const auto state = core->injectionSurfaceState(root(), std::nullopt, 5, proof, rendered, Buffer(settledJournal()), reader);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->draft, chromeDraft);
    EXPECT_EQ(state->proofKind, SuggestionSurfaceProofKind::live);
    EXPECT_TRUE(core->liveCandidateCache().hasEntry());
}

}  // namespace
}  // namespace corvaline::testing
