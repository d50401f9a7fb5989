// Routed keys: projections onto the visible suggestion, the one refresh that follows typing, and
// the keys that end a suggestion instead.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Tests/Application/Runtime/Adapters/NativeAppRuntimeAdapterTestSupport.h"

namespace corvaline::native_app_testing {
namespace CORVALINE_FILE_LOCAL {

using ::testing::ElementsAre;

constexpr uint16_t deleteBackwardKeyCode = 51;
constexpr uint16_t forwardDeleteKeyCode = 117;
constexpr uint16_t returnKeyCode = 36;

class KeystrokeTest : public NativeAppRuntimeAdapterTest {
protected:
    // What the adapter left behind the moment its handling of the key ended, before any refresh
    // it scheduled could run.
    struct AfterKey {
        int reads = 0;
        uint64_t nextRevisionId = 0;
        std::optional<std::string> pendingReason;
        std::optional<RuntimeAutocompleteRefreshPurpose> pendingPurpose;
    };
    AfterKey handleWithoutTimers(const KeystrokeEvent& event) {
        AfterKey after;
        auto task = Task<void>::start([this, event, &after]() -> Async<void> {
            co_await adapter->handle(event, std::nullopt, kBundle);
            after.reads = reads();
            after.nextRevisionId = adapter->revisionId();
            if (const auto& pending = adapter->autocompleteCoordinator()->pendingRefresh()) {
                after.pendingReason = pending->reason;
                after.pendingPurpose = pending->purpose;
            }
        });
        drive(task);
        return after;
    }
};

TEST_F(KeystrokeTest, ACharacterTypedOverASuggestionIsProjectedWithoutAReadAndFollowedByOneRefresh) {
    showSuggestion();
    const Surface before = *autocomplete->currentSurfaceProof();
    const int readsBefore = reads();

    draft += " ";
    const AfterKey after = handleWithoutTimers(character(' '));

    EXPECT_EQ(after.reads, readsBefore) << "the projection needs no read";
    ASSERT_EQ(resolutions.size(), 1u);
    const auto* committed = resolutions[0].as<Resolution::Committed>();
    ASSERT_NE(committed, nullptr) << "the product is told the projection committed";
    EXPECT_EQ(committed->processIdentifier, process);
    EXPECT_EQ(committed->previous, before);
    EXPECT_EQ(committed->projected.draft, "Hello ");
    EXPECT_EQ(committed->projected.proofKind, SuggestionSurfaceProofKind::projected);
    EXPECT_EQ(after.pendingReason, "textMutation");
    EXPECT_EQ(after.pendingPurpose, RuntimeAutocompleteRefreshPurpose::textMutation());

    settle();
    // The one refresh reads the surface once (and may go on to the full context it escalates to).
    EXPECT_EQ(readsFor("surface:textMutation"), 1u);
    EXPECT_EQ(autocomplete->currentSurfaceProof()->proofKind, SuggestionSurfaceProofKind::live);
    EXPECT_EQ(processTarget->processIdentifier, process);
}

TEST_F(KeystrokeTest, WithoutASurfaceTypingOnlySchedulesTheRefreshThatAcquiresIt) {
    const AfterKey after = handleWithoutTimers(character('H'));

    EXPECT_EQ(after.reads, 0);
    EXPECT_THAT(resolutions, ElementsAre(Resolution::unavailable(process)));
    EXPECT_EQ(after.pendingReason, "textMutation");
    EXPECT_EQ(after.nextRevisionId, 1u) << "nothing was projected";

    settle();
    EXPECT_GE(contractsReads, 1) << "the refresh reads the field";
    ASSERT_TRUE(autocomplete->currentSurfaceProof().has_value());
}

TEST_F(KeystrokeTest, DeletionsAndUnprojectedEnterFollowTheirKinds) {
    const struct {
        const char* what;
        bool withSurface;
        KeystrokeType type;
        uint16_t keyCode;
        bool endsSuggestion;
        // Told to the product; nothing when the key ends the suggestion before any projection.
        bool committed;
        bool schedulesRefresh;
    } rows[] = {
        {"delete backward over a surface", true, KeystrokeType::backspace(), deleteBackwardKeyCode, false, true, true},
        {"forward delete over a surface", true, KeystrokeType::backspace(), forwardDeleteKeyCode, false, false, true},
        {"forward delete without a surface", false, KeystrokeType::backspace(), forwardDeleteKeyCode, false, false, false},
        {"enter ending the suggestion", true, KeystrokeType::enter(), returnKeyCode, true, false, false},
        {"enter without ending it", true, KeystrokeType::enter(), returnKeyCode, false, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        draft = "Hello";
        reset(std::nullopt, "nextRow");
        resolutions.clear();
        if (row.withSurface) showSuggestion();
        unsupportedEndsSuggestion = row.endsSuggestion;
        const std::optional<Surface> before = autocomplete->currentSurfaceProof();
        const int readsBefore = reads();

        const AfterKey after = handleWithoutTimers(key(row.type, row.keyCode));

        ASSERT_EQ(resolutions.size(), 1u);
        EXPECT_EQ(resolutions[0].is<Resolution::Committed>(), row.committed);
        EXPECT_EQ(after.reads, readsBefore);
        EXPECT_EQ(after.pendingReason.has_value(), row.schedulesRefresh);
        if (!row.schedulesRefresh) {
            EXPECT_FALSE(gate->hasVisibleAcceptance(process)) << "the suggestion ended";
        }
        if (row.withSurface && !row.endsSuggestion && !row.committed) {
            EXPECT_EQ(autocomplete->currentSurfaceProof()->draft, before->draft) << "nothing inserted or deleted";
        }
        settle();
    }
}

TEST_F(KeystrokeTest, KeysForAnotherAppOrWithoutAProcessReset) {
    showSuggestion();
    handle(character('x'), "com.example.Other");
    EXPECT_FALSE(autocomplete->currentSurfaceProof().has_value()) << "reset with eventTargetNotHandled";
    EXPECT_EQ(adapter->activeProcessIdentifier(), std::nullopt);

    KeystrokeEvent orphan = character('x');
    orphan.targetProcessIdentifier.reset();
    const uint64_t generation = adapter->lifecycleGeneration();
    handle(orphan);
    EXPECT_GT(adapter->lifecycleGeneration(), generation) << "reset with eventMissingProcessIdentifier";
    EXPECT_EQ(reads(), 1) << "only the read that showed the suggestion";
}

TEST_F(KeystrokeTest, ArrowsAndEscapeDismissTheSuggestion) {
    for (const KeystrokeType& type : {KeystrokeType::navigation(KeystrokeType::NavigationDirection::left), KeystrokeType::escape()}) {
        showSuggestion();
        handle(key(type, 123));
        EXPECT_FALSE(gate->hasVisibleAcceptance(process));
        EXPECT_FALSE(output->screen->screen.has_value()) << "the ghost text is gone";
    }
}

TEST_F(KeystrokeTest, AStaleHostObservationTakesTheSuggestionOffTheScreenUnlessTypingMayAdvanceIt) {
    showSuggestion();
    hostObservationIsCurrent = false;
    const AfterKey dropped = handleWithoutTimers(character(' '));
    EXPECT_FALSE(gate->hasVisibleAcceptance(process));
    EXPECT_FALSE(output->screen->screen.has_value());
    EXPECT_THAT(resolutions, ::testing::IsEmpty()) << "the key goes no further";
    EXPECT_FALSE(dropped.pendingReason.has_value());

    hostObservationCanAdvance = true;
    const AfterKey advanced = handleWithoutTimers(character(' '));
    EXPECT_EQ(resolutions.size(), 1u);
    EXPECT_EQ(advanced.pendingReason, "textMutation");
}

}  // namespace
}  // namespace corvaline::native_app_testing
