#include "AutoComplete/Session/AutocompleteSurfaceRefreshCoordinator.h"
#include "Tests/AutoComplete/AutocompleteTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "Tests/AutoComplete/Session/SettlementTestSupport.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Action = AutocompleteSurfaceRefreshAction;
using Coordinator = AutocompleteSurfaceRefreshCoordinator;
using Reason = Coordinator::TextMutationReason;
using testing::readySurface;
using testing::repeated;
using testing::operator+;

constexpr const char* field = testing::chatField;

SuggestionSurfaceState surface(const std::string& draft, const std::string& surfaceID = field) {
    return readySurface(surfaceID, 1, draft);
}

std::vector<std::string> staleDrafts(const std::set<AutocompleteUTF8Text::Key>& keys) {
    std::vector<std::string> drafts;
    for (const auto& key : keys) drafts.emplace_back(key.text);
    return drafts;
}

// One read of a script: the draft read (absent: the read found no surface), the session's own
// expectation of the field, and the answer.
struct Read {
    std::optional<std::string> draft;
    std::optional<std::string> sessionExpectation;
    Action expected;
};

void play(Coordinator& coordinator, const std::vector<Read>& reads) {
    for (std::size_t index = 0; index < reads.size(); ++index) {
        const Read& read = reads[index];
        const AutocompleteSurfaceRefreshCommand command =
            read.draft ? coordinator.textMutationReadDecision(surface(*read.draft), read.sessionExpectation)
                       : coordinator.missingTextMutationReadDecision(std::string(field));
        EXPECT_EQ(command.action, read.expected) << "read " << index << " of " << read.draft.value_or("(missing)");
        EXPECT_EQ(command.retryTiming, AutocompleteSurfaceRefreshRetryTiming::normal);
    }
}

TEST(AutocompleteSurfaceRefreshCoordinator, IsBuiltFromThePolicyWithNegativeLimitsRaisedToZero) {
    const Coordinator premium(AutocompleteSurfaceSettlementPolicy::premium());
    EXPECT_EQ(premium.textMutationLaggingReadRetryLimit, 12);
    EXPECT_EQ(premium.missingTextMutationReadRecoveryRetryLimit, 8);
    EXPECT_EQ(premium.placementLaggingReadRetryLimit, 24);
    EXPECT_EQ(premium.geometryStabilityRetryLimit, 4);
    EXPECT_EQ(premium.postResolutionStaleReadRetryLimit, 4);
    EXPECT_EQ(premium.staleDraftHistoryLimitPerSurface, 12);
    EXPECT_EQ(premium.staleDraftHistorySurfaceLimit, 3);
    EXPECT_FALSE(premium.pendingTextMutation);

    const Coordinator none(AutocompleteSurfaceSettlementPolicy(1, 2, -1, -5, -6, -7, -8, -9));
    for (int64_t limit : {none.textMutationLaggingReadRetryLimit, none.missingTextMutationReadRecoveryRetryLimit,
                          none.placementLaggingReadRetryLimit, none.geometryStabilityRetryLimit,
                          none.postResolutionStaleReadRetryLimit}) {
        EXPECT_EQ(limit, 0);
    }
    const AutocompleteSurfaceSettlementPolicy policy(1, 2, -1, -5, 6, 7, 8, 9);
    EXPECT_EQ(policy.minimumRetryDelayNanoseconds(), 1u);
    EXPECT_EQ(policy.firstSurfaceAcquisitionRetryLimit(), 0);
    EXPECT_EQ(policy.textMutationLaggingReadRetryLimit(), 0);
    EXPECT_EQ(policy.missingTextMutationReadRecoveryRetryLimit(), 6);
}

TEST(AutocompleteSurfaceRefreshCoordinator, CommandsAndActionsUseTheirCaseNames) {
    for (Action action : {Action::proceed, Action::retry, Action::holdCurrent, Action::surfaceProofUnavailable}) {
        EXPECT_EQ(autocompleteSurfaceRefreshAction(name(action)), action);
    }
    EXPECT_EQ(name(Action::holdCurrent), "holdCurrent");
    EXPECT_EQ(autocompleteSurfaceRefreshAction("hold"), std::nullopt);
    EXPECT_EQ(autocompleteSurfaceRefreshRetryTiming("typingFlow"), AutocompleteSurfaceRefreshRetryTiming::typingFlow);
    EXPECT_EQ(autocompleteSurfaceRefreshRetryTiming("fast"), std::nullopt);
    const AutocompleteSurfaceRefreshCommand command{.action = Action::retry,
                                                    .retryTiming = AutocompleteSurfaceRefreshRetryTiming::typingFlow};
    EXPECT_EQ(command.diagnosticDescription(), "retry");
}

TEST(AutocompleteSurfaceRefreshCoordinator, LaggingReadAfterTypingRetriesThenResolvesAndLaterEchoesHold) {
    Coordinator coordinator;
    coordinator.rememberTextMutation("a", 0, surface("hello"));
    ASSERT_TRUE(coordinator.pendingTextMutation);
    EXPECT_EQ(coordinator.pendingTextMutation->expectedDraftAfterMutation, "helloa");
    EXPECT_EQ(staleDrafts(coordinator.pendingTextMutation->staleDrafts), std::vector<std::string>{"hello"});
    EXPECT_TRUE(coordinator.pendingTextMutation->partialExpectedDraftsAreStale);

    play(coordinator, {{"hello", "helloa", Action::retry}, {"helloa", "helloa", Action::proceed}});
    EXPECT_FALSE(coordinator.pendingTextMutation);
    ASSERT_TRUE(coordinator.resolvedTextMutationEvidenceBySurfaceID.contains(field));
    EXPECT_EQ(coordinator.resolvedTextMutationEvidenceBySurfaceID.at(field).remainingConfirmationRetries, 4);

    // The old draft read again while the session still expects the new one: an echo of the past.
    play(coordinator, repeated(4, Read{"hello", "helloa", Action::retry}) + repeated(2, Read{"hello", "helloa", Action::holdCurrent}));
    // A read of the expectation ends the evidence.
    play(coordinator, {{"helloa", "helloa", Action::proceed}, {"hello", "helloa", Action::proceed}});
    EXPECT_TRUE(coordinator.resolvedTextMutationEvidenceBySurfaceID.empty());
}

TEST(AutocompleteSurfaceRefreshCoordinator, ResolvedEvidenceEndsOnAnyReadThatIsNotItsEcho) {
    struct Case {
        const char* label;
        std::string typed;
        std::string read;
        std::optional<std::string> sessionExpectation;
    };
    for (const Case& c : std::vector<Case>{
             {"the session expects nothing", "a", "hello", std::nullopt},
             {"the session expects another draft", "a", "hello", "hellox"},
             {"the expectation itself", "a", "helloa", "helloa"},
             {"the expectation without its collapsed space", " ", "hello", "hello "},
             {"not one of its stale drafts", "a", "help", "helloa"},
         }) {
        Coordinator coordinator;
        coordinator.rememberTextMutation(c.typed, 0, surface("hello"));
        play(coordinator, {{"hello" + c.typed, std::nullopt, Action::proceed}});
        ASSERT_TRUE(coordinator.resolvedTextMutationEvidenceBySurfaceID.contains(field)) << c.label;
        play(coordinator, {{c.read, c.sessionExpectation, Action::proceed}});
        EXPECT_TRUE(coordinator.resolvedTextMutationEvidenceBySurfaceID.empty()) << c.label;
    }
}

TEST(AutocompleteSurfaceRefreshCoordinator, ChainedKeystrokesBuildOnTheExpectation) {
    Coordinator coordinator;
    coordinator.rememberTextMutation("a", 0, surface("hello"));
    coordinator.rememberTextMutation("b", 0, surface("hello"));
    ASSERT_TRUE(coordinator.pendingTextMutation);
    EXPECT_EQ(coordinator.pendingTextMutation->expectedDraftAfterMutation, "helloab");
    EXPECT_EQ(staleDrafts(coordinator.pendingTextMutation->staleDrafts), (std::vector<std::string>{"hello", "helloa"}));
    play(coordinator, {{"hello", "helloab", Action::retry}, {"helloa", "helloab", Action::retry}, {"helloab", "helloab", Action::proceed}});

    // An insertion that starts from the resolved expectation carries the evidence's stale drafts.
    coordinator.rememberTextMutation("c", 0, surface("helloab"));
    EXPECT_EQ(staleDrafts(coordinator.pendingTextMutation->staleDrafts),
              (std::vector<std::string>{"hello", "helloa", "helloab"}));
    EXPECT_TRUE(coordinator.resolvedTextMutationEvidenceBySurfaceID.empty());
}

TEST(AutocompleteSurfaceRefreshCoordinator, PartlyLandedInsertionIsStaleButADeletionIsNot) {
    Coordinator coordinator;
    coordinator.rememberTextMutation(" world", 0, surface("hello"));
    // Half of the typed text arrived: still lagging.
    play(coordinator, {{"hello wo", std::nullopt, Action::retry}, {"hello world", std::nullopt, Action::proceed}});

    coordinator.rememberTextMutation(std::nullopt, 2, surface("hello"));
    EXPECT_EQ(coordinator.pendingTextMutation->expectedDraftAfterMutation, "hel");
    EXPECT_FALSE(coordinator.pendingTextMutation->partialExpectedDraftsAreStale);
    // One of two deleted characters gone: not a stale draft, so the session reconciles the read.
    play(coordinator, {{"hell", std::nullopt, Action::proceed}});
    EXPECT_FALSE(coordinator.pendingTextMutation);
}

TEST(AutocompleteSurfaceRefreshCoordinator, DeletionCountsCharactersNotBytes) {
    struct Case {
        std::string draft;
        int64_t deleted;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{
             {"caf\u00e9", 1, "caf"},
             {"cafe\u0301", 1, "caf"},                     // é as e and a combining accent
             {"hi \U0001F469\u200D\U0001F4BB", 1, "hi "},  // one joined emoji
             {"ab\r\n", 1, "ab"},                          // CR LF is one character
             {"ab", 5, ""},                                // more than there is
         }) {
        Coordinator coordinator;
        coordinator.rememberTextMutation(std::nullopt, c.deleted, surface(c.draft));
        ASSERT_TRUE(coordinator.pendingTextMutation);
        EXPECT_EQ(coordinator.pendingTextMutation->reason, Reason::backwardDeletion);
        EXPECT_EQ(coordinator.pendingTextMutation->expectedDraftAfterMutation, c.expected) << c.draft;
        // The draft before the deletion is a stale read; the one after proceeds.
        play(coordinator, {{c.draft, std::nullopt, Action::retry}, {c.expected, std::nullopt, Action::proceed}});
    }

    // Only the accent's bytes gone is not the deletion the system made.
    Coordinator coordinator;
    coordinator.rememberTextMutation(std::nullopt, 1, surface("cafe\u0301"));
    play(coordinator, {{"cafe", std::nullopt, Action::proceed}});
    EXPECT_FALSE(coordinator.pendingTextMutation);
}

TEST(AutocompleteSurfaceRefreshCoordinator, UnclassifiableOrUnplacedKeystrokesForgetTheMutation) {
    Coordinator coordinator;
    coordinator.rememberTextMutation("a", 0, surface("hello"));
    coordinator.rememberTextMutation("b", 1, surface("hello"));  // typed over a deletion
    EXPECT_FALSE(coordinator.pendingTextMutation);
    coordinator.rememberTextMutation("", 0, surface("hello"));  // neither
    EXPECT_FALSE(coordinator.pendingTextMutation);

    // Evidence of other surfaces survives an unclassifiable keystroke, but not one without a surface.
    coordinator.rememberTextMutation("a", 0, surface("x", "mail:2"));
    EXPECT_EQ(coordinator.textMutationReadDecision(surface("xa", "mail:2"), "xa").action, Action::proceed);
    coordinator.rememberTextMutation("a", 1, surface("hello"));
    EXPECT_TRUE(coordinator.resolvedTextMutationEvidenceBySurfaceID.contains("mail:2"));
    coordinator.rememberTextMutation("a", 0, surface("hello"));
    coordinator.rememberTextMutation("b", 0, std::nullopt);
    EXPECT_FALSE(coordinator.pendingTextMutation);
    EXPECT_TRUE(coordinator.resolvedTextMutationEvidenceBySurfaceID.empty());

    // A keystroke of another field replaces the pending mutation instead of chaining onto it.
    coordinator.rememberTextMutation("a", 0, surface("hello"));
    coordinator.rememberTextMutation("b", 0, surface("x", "mail:2"));
    EXPECT_EQ(coordinator.pendingTextMutation->surfaceID, "mail:2");
    EXPECT_EQ(coordinator.pendingTextMutation->expectedDraftAfterMutation, "xb");
}

TEST(AutocompleteSurfaceRefreshCoordinator, ReadsThatAreNotStaleDropThePendingMutation) {
    struct Case {
        const char* label;
        std::optional<std::string> inserted;
        int64_t deleted;
        std::string read;
    };
    for (const Case& c : std::vector<Case>{
             {"collapsed boundary space", " ", 0, "hello"},
             {"collapsed no-break space", "\u00a0", 0, "hello"},
             {"something else", "a", 0, "help"},
             {"longer than expected", "a", 0, "helloab"},
             {"a prefix never read", "abc", 0, "hel"},
             {"deletion overshot", std::nullopt, 1, "hel"},
         }) {
        Coordinator coordinator;
        coordinator.rememberTextMutation(c.inserted, c.deleted, surface("hello"));
        play(coordinator, {{c.read, std::nullopt, Action::proceed}});
        EXPECT_FALSE(coordinator.pendingTextMutation) << c.label;
    }

    // A tab is not boundary white space the app collapses: the old draft is stale.
    Coordinator coordinator;
    coordinator.rememberTextMutation("\t", 0, surface("hello"));
    play(coordinator, {{"hello", std::nullopt, Action::retry}});
}

TEST(AutocompleteSurfaceRefreshCoordinator, TooManyLaggingReadsMakeTheSurfaceUnavailable) {
    Coordinator coordinator;
    coordinator.rememberTextMutation("a", 0, surface("hello"));
    play(coordinator, repeated(12, Read{"hello", std::nullopt, Action::retry}) +
                          std::vector<Read>{{"hello", std::nullopt, Action::surfaceProofUnavailable}});
    EXPECT_FALSE(coordinator.pendingTextMutation);
    // Nothing is pending any more: the next read of the old draft is the session's to judge.
    play(coordinator, {{"hello", std::nullopt, Action::proceed}});
}

TEST(AutocompleteSurfaceRefreshCoordinator, MissingReadsUseBothBudgets) {
    Coordinator coordinator;
    EXPECT_EQ(coordinator.missingTextMutationReadDecision(std::string(field)).action, Action::proceed);

    coordinator.rememberTextMutation("a", 0, surface("hello"));
    play(coordinator, repeated(20, Read{std::nullopt, std::nullopt, Action::retry}) +
                          std::vector<Read>{{std::nullopt, std::nullopt, Action::surfaceProofUnavailable}});
    EXPECT_FALSE(coordinator.pendingTextMutation);

    // Lagging reads spend the first budget.
    coordinator.rememberTextMutation("a", 0, surface("hello"));
    play(coordinator, repeated(5, Read{"hello", std::nullopt, Action::retry}) +
                          repeated(15, Read{std::nullopt, std::nullopt, Action::retry}) +
                          std::vector<Read>{{std::nullopt, std::nullopt, Action::surfaceProofUnavailable}});
}

TEST(AutocompleteSurfaceRefreshCoordinator, MissingReadOfAnotherSurfaceResetsEverything) {
    for (const std::optional<std::string>& missing : {std::optional<std::string>("mail:2"), std::optional<std::string>()}) {
        Coordinator coordinator;
        coordinator.rememberTextMutation("a", 0, surface("x", "notes:3"));
        EXPECT_EQ(coordinator.textMutationReadDecision(surface("xa", "notes:3"), std::nullopt).action, Action::proceed);
        ASSERT_FALSE(coordinator.resolvedTextMutationEvidenceBySurfaceID.empty());
        coordinator.rememberTextMutation("a", 0, surface("hello"));
        SuggestionSurfaceState unplaced = surface("hello");
        unplaced.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
        EXPECT_EQ(coordinator.placementReadinessDecision(unplaced), Action::retry);

        EXPECT_EQ(coordinator.missingTextMutationReadDecision(missing).action, Action::proceed);
        EXPECT_FALSE(coordinator.pendingTextMutation);
        EXPECT_FALSE(coordinator.pendingPlacementReadiness);
        EXPECT_TRUE(coordinator.resolvedTextMutationEvidenceBySurfaceID.empty());
    }
}

TEST(AutocompleteSurfaceRefreshCoordinator, ReadOfAnotherSurfaceDropsThePendingMutationAndJudgesItsOwnEvidence) {
    Coordinator coordinator;
    // Resolve one on mail:2 first, then type into chat:1 and read mail:2's old draft.
    coordinator.rememberTextMutation("a", 0, surface("x", "mail:2"));
    EXPECT_EQ(coordinator.textMutationReadDecision(surface("xa", "mail:2"), std::nullopt).action, Action::proceed);
    coordinator.rememberTextMutation("a", 0, surface("hello"));
    const auto answer = coordinator.textMutationReadDecision(surface("x", "mail:2"), std::string("xa"));
    EXPECT_EQ(answer.action, Action::retry);
    EXPECT_FALSE(coordinator.pendingTextMutation);
}

TEST(AutocompleteSurfaceRefreshCoordinator, AcceptedTabIsPendingUntilTheWholeTextIsRead) {
    Coordinator coordinator;
    SuggestionSurfaceState before = surface("hello");
    SuggestionSurfaceState after = surface("hello world");
    after.proofKind = SuggestionSurfaceProofKind::projected;
    after.projectionBaseDraft = "hello";
    coordinator.rememberAcceptedTab(before, after);
    ASSERT_TRUE(coordinator.pendingTextMutation);
    EXPECT_EQ(coordinator.pendingTextMutation->reason, Reason::acceptedTab);
    EXPECT_EQ(coordinator.pendingTextMutation->expectedDraftAfterMutation, "hello world");
    play(coordinator, {{"hello", std::nullopt, Action::retry},
                       {"hello wo", std::nullopt, Action::retry},
                       {"hello world", std::nullopt, Action::proceed}});

    // A second Tab on top of the first one, before its read: the first expectation is stale too.
    coordinator.rememberAcceptedTab(surface("hello world"), surface("hello world again"));
    coordinator.rememberAcceptedTab(surface("hello world again"), surface("hello world again and"));
    EXPECT_EQ(staleDrafts(coordinator.pendingTextMutation->staleDrafts),
              (std::vector<std::string>{"hello", "hello world", "hello world again"}));
}

TEST(AutocompleteSurfaceRefreshCoordinator, StaleDraftsAreBoundedToThoseNearestTheExpectation) {
    // Fourteen keystrokes with no read between them leave fourteen old drafts.
    struct Case {
        const char* label;
        bool inserting;
        std::vector<std::string> kept;
    };
    std::string longDraft = "xabcdefghijklmn";
    std::vector<std::string> insertionKept;
    for (std::size_t length = 3; length <= 14; ++length) insertionKept.push_back(longDraft.substr(0, length));
    std::vector<std::string> deletionKept;
    for (std::size_t length = 2; length <= 13; ++length) deletionKept.push_back(longDraft.substr(0, length));
    for (const Case& c : {Case{"insertion", true, insertionKept}, Case{"deletion", false, deletionKept}}) {
        Coordinator coordinator;
        std::string draft = c.inserting ? "x" : longDraft;
        for (int step = 0; step < 14; ++step) {
            // The session's proof is projected from the first live read.
            SuggestionSurfaceState projected = surface(draft);
            projected.proofKind = SuggestionSurfaceProofKind::projected;
            projected.projectionBaseDraft = c.inserting ? "x" : longDraft;
            if (c.inserting) {
                coordinator.rememberTextMutation(std::string(1, longDraft[draft.size()]), 0, projected);
                draft = longDraft.substr(0, draft.size() + 1);
            } else {
                coordinator.rememberTextMutation(std::nullopt, 1, projected);
                draft.pop_back();
            }
        }
        ASSERT_TRUE(coordinator.pendingTextMutation);
        EXPECT_EQ(coordinator.pendingTextMutation->expectedDraftAfterMutation, draft);
        std::vector<std::string> kept = c.kept;
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(staleDrafts(coordinator.pendingTextMutation->staleDrafts), kept) << c.label;
    }
}

TEST(AutocompleteSurfaceRefreshCoordinator, BoundedStaleDraftsDoNotDependOnWhatIsRememberedOfEarlierBounds) {
    // Typing and deleting back and forth with no read keeps the history at its bound for many
    // keystrokes; at each one, a coordinator that judges every draft afresh keeps the same drafts.
    struct Step {
        std::optional<std::string> typed;
        int64_t deleted;
    };
    std::vector<Step> steps;
    for (const char* typed : {"a", "b", "\u00e9", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}) steps.push_back({typed, 0});
    // Some deleted characters typed again: old drafts become prefixes of the expectation again.
    for (const Step& step : std::vector<Step>{{std::nullopt, 3}, {"j", 0}, {"z", 0}, {std::nullopt, 1}, {"\u00e9", 0}, {std::nullopt, 6}, {"q", 0}, {"r", 0}, {std::nullopt, 1}, {std::nullopt, 1}, {"f", 0}, {"g", 0}, {"t", 0}}) {
        steps.push_back(step);
    }
    Coordinator coordinator;
    std::string draft = "x";
    for (std::size_t index = 0; index < steps.size(); ++index) {
        SuggestionSurfaceState projected = surface(draft);
        projected.proofKind = SuggestionSurfaceProofKind::projected;
        projected.projectionBaseDraft = "x";
        Coordinator afresh = coordinator;
        if (afresh.pendingTextMutation) afresh.pendingTextMutation->staleDraftAgreements.known.clear();
        for (Coordinator* each : {&coordinator, &afresh}) {
            each->rememberTextMutation(steps[index].typed, steps[index].deleted, projected);
        }
        ASSERT_TRUE(coordinator.pendingTextMutation && afresh.pendingTextMutation);
        ASSERT_TRUE(coordinator.pendingTextMutation->expectedDraftAfterMutation);
        draft = *coordinator.pendingTextMutation->expectedDraftAfterMutation;
        EXPECT_EQ(staleDrafts(coordinator.pendingTextMutation->staleDrafts),
                  staleDrafts(afresh.pendingTextMutation->staleDrafts))
            << "step " << index << " to " << draft;
        EXPECT_LE(coordinator.pendingTextMutation->staleDrafts.size(), 12U);
        // What it remembers of each draft is what reading the draft again would find.
        for (const Coordinator::StaleDraftAgreement& agreement :
             coordinator.pendingTextMutation->staleDraftAgreements.known) {
            const std::string_view known = agreement.draft.view();
            const std::size_t length = std::min(known.size(), draft.size());
            const auto mismatch = std::mismatch(known.begin(), known.begin() + static_cast<std::ptrdiff_t>(length), draft.begin());
            EXPECT_EQ(agreement.sharedPrefixBytes, static_cast<std::size_t>(mismatch.first - known.begin()))
                << "step " << index << ": " << known << " against " << draft;
        }
    }
    EXPECT_EQ(draft, "xab\u00e9cdefgt");
}

TEST(AutocompleteSurfaceRefreshCoordinator, AFourthResolvedSurfaceEvictsTheOtherThatSortsFirst) {
    Coordinator coordinator;
    for (const char* surfaceID : {"b:2", "d:4", "a:1", "c:3"}) {
        coordinator.rememberTextMutation("a", 0, surface("x", surfaceID));
        EXPECT_EQ(coordinator.textMutationReadDecision(surface("xa", surfaceID), std::nullopt).action, Action::proceed);
    }
    std::vector<std::string> kept;
    for (const auto& [surfaceID, evidence] : coordinator.resolvedTextMutationEvidenceBySurfaceID) kept.push_back(surfaceID);
    // c:3 resolved last and stays; a:1 sorts first among the others.
    EXPECT_EQ(kept, (std::vector<std::string>{"b:2", "c:3", "d:4"}));
}

TEST(AutocompleteSurfaceRefreshCoordinator, NoEvidenceIsKeptWithoutAPostResolutionBudget) {
    Coordinator coordinator(AutocompleteSurfaceSettlementPolicy(0, 0, 0, 12, 8, 24, 4, 0));
    coordinator.rememberTextMutation("a", 0, surface("hello"));
    play(coordinator, {{"helloa", "helloa", Action::proceed}, {"hello", "helloa", Action::proceed}});
    EXPECT_TRUE(coordinator.resolvedTextMutationEvidenceBySurfaceID.empty());
}

TEST(AutocompleteSurfaceRefreshCoordinator, LaggingReadRecognitionUsesNoBudget) {
    struct Case {
        const char* label;
        std::string read;
        std::string expectation;
        bool lagging;
        bool stillPending;
    };
    for (const Case& c : std::vector<Case>{
             {"old draft", "hello", "helloab", true, true},
             {"partly landed", "helloa", "helloab", true, true},
             {"shows the expectation", "helloab", "helloab", false, false},
             {"collapsed boundary space", "helloab", "helloab ", false, true},
             {"another draft", "help", "helloab", false, true},
             {"another expectation", "hello", "hello!", false, true},
         }) {
        Coordinator coordinator;
        coordinator.rememberTextMutation("a", 0, surface("hello"));
        coordinator.rememberTextMutation("b", 0, surface("hello"));
        const int64_t budget = coordinator.pendingTextMutation->remainingLaggingReadRetries;
        EXPECT_EQ(coordinator.isLaggingTextMutationRead(field, c.read, c.expectation), c.lagging) << c.label;
        EXPECT_EQ(coordinator.pendingTextMutation.has_value(), c.stillPending) << c.label;
        if (coordinator.pendingTextMutation) {
            EXPECT_EQ(coordinator.pendingTextMutation->remainingLaggingReadRetries, budget);
        }
    }

    // Collapsed spaces resolve a mutation that expects exactly the spaced draft.
    Coordinator coordinator;
    coordinator.rememberTextMutation(" ", 0, surface("hello"));
    EXPECT_FALSE(coordinator.isLaggingTextMutationRead(field, "hello", "hello "));
    EXPECT_FALSE(coordinator.pendingTextMutation);
}

SuggestionSurfaceState unplacedSurface(const std::string& draft) {
    SuggestionSurfaceState state = surface(draft);
    state.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
    return state;
}

TEST(AutocompleteSurfaceRefreshCoordinator, PlacementRetriesRestartForEachDraftAndThenHold) {
    Coordinator coordinator;
    for (int retry = 0; retry < 24; ++retry) {
        ASSERT_EQ(coordinator.placementReadinessDecision(unplacedSurface("h")), Action::retry);
    }
    // The user typed on: a new draft gets a new budget.
    for (int retry = 0; retry < 24; ++retry) {
        ASSERT_EQ(coordinator.placementReadinessDecision(unplacedSurface("he")), Action::retry);
    }
    EXPECT_EQ(coordinator.placementReadinessDecision(unplacedSurface("he")), Action::holdCurrent);
    EXPECT_FALSE(coordinator.pendingPlacementReadiness);

    // Reads that are not a temporarily unplaced, injectable, non-empty field proceed and forget.
    SuggestionSurfaceState cannotInject = unplacedSurface("he");
    cannotInject.canInject = false;
    SuggestionSurfaceState definitive = surface("he");
    definitive.placementReadiness = SuggestionPlacementReadiness::definitiveUnavailable();
    for (const SuggestionSurfaceState& read : {surface("he"), unplacedSurface(""), cannotInject, definitive}) {
        EXPECT_EQ(coordinator.placementReadinessDecision(unplacedSurface("he")), Action::retry);
        EXPECT_EQ(coordinator.placementReadinessDecision(read), Action::proceed);
        EXPECT_FALSE(coordinator.pendingPlacementReadiness);
    }
}

SuggestionPlacement placementAt(double frameX, double caretX = 120, double remainingWidth = 300) {
    return SuggestionPlacement{.composeFrame = {.x = frameX, .y = 50, .width = 500, .height = 30},
                               .caretRect = {.x = caretX, .y = 55, .width = 1, .height = 20},
                               .remainingInlineWidth = remainingWidth,
                               .lineHeight = 12,
                               .fontName = "Body",
                               .fontSize = 10};
}

SuggestionSurfaceState placedSurface(const SuggestionPlacement& at) {
    return readySurface(field, 1, "hello", at);
}

TEST(AutocompleteSurfaceRefreshCoordinator, MovedPlacementNeedsTwoAgreeingReads) {
    // The smallest of line height and font size is 10: tolerance 5 to notice a move, 1.5 to confirm.
    const SuggestionSurfaceState previous = placedSurface(placementAt(100));
    Coordinator coordinator;
    EXPECT_EQ(coordinator.geometryStabilityDecision(previous, placedSurface(placementAt(102))), Action::proceed);
    EXPECT_EQ(coordinator.geometryStabilityDecision(std::nullopt, placedSurface(placementAt(106))), Action::proceed);
    EXPECT_EQ(coordinator.geometryStabilityDecision(previous, placedSurface(placementAt(106))), Action::retry);
    EXPECT_EQ(coordinator.geometryStabilityDecision(previous, placedSurface(placementAt(107.5))), Action::proceed);
    EXPECT_FALSE(coordinator.pendingGeometry);

    // Still moving: four retries, then what is shown holds.
    EXPECT_EQ(coordinator.geometryStabilityDecision(previous, placedSurface(placementAt(110))), Action::retry);
    for (double x : {120.0, 130.0, 140.0}) {
        EXPECT_EQ(coordinator.geometryStabilityDecision(previous, placedSurface(placementAt(x))), Action::retry);
    }
    EXPECT_EQ(coordinator.geometryStabilityDecision(previous, placedSurface(placementAt(150))), Action::holdCurrent);
    EXPECT_FALSE(coordinator.pendingGeometry);
}

TEST(AutocompleteSurfaceRefreshCoordinator, GeometryConfirmationCases) {
    const SuggestionSurfaceState previous = placedSurface(placementAt(100));
    SuggestionSurfaceState projected = placedSurface(placementAt(200));
    projected.proofKind = SuggestionSurfaceProofKind::projected;
    SuggestionSurfaceState cannotInject = placedSurface(placementAt(200));
    cannotInject.canInject = false;
    // Without line heights and font sizes the caret heights (30) set the tolerance: 15.
    SuggestionPlacement noSizes = placementAt(112);
    SuggestionPlacement previousNoSizes = placementAt(100);
    for (SuggestionPlacement* placement : {&noSizes, &previousNoSizes}) {
        placement->lineHeight.reset();
        placement->fontSize.reset();
        placement->caretRect.height = 30;
    }

    struct Case {
        const char* label;
        SuggestionSurfaceState previous;
        SuggestionSurfaceState current;
        Action expected;
    };
    for (const Case& c : std::vector<Case>{
             {"projected read", previous, projected, Action::proceed},
             {"cannot inject", previous, cannotInject, Action::proceed},
             {"another surface", readySurface("mail:2", 1, "hello", placementAt(100)), placedSurface(placementAt(200)),
              Action::proceed},
             {"no line height or font size", placedSurface(previousNoSizes), placedSurface(noSizes), Action::proceed},
             {"frame moved", placedSurface(placementAt(100)), placedSurface(placementAt(112)), Action::retry},
             {"caret right", placedSurface(placementAt(100, 120)), placedSurface(placementAt(100, 300)), Action::proceed},
             // A caret that jumps left (a wrap) counts only with more room on the line.
             {"caret left, same room", placedSurface(placementAt(100, 300)), placedSurface(placementAt(100, 120)),
              Action::proceed},
             {"caret left, more room", placedSurface(placementAt(100, 300, 100)),
              placedSurface(placementAt(100, 120, 300)), Action::retry},
         }) {
        Coordinator coordinator;
        EXPECT_EQ(coordinator.geometryStabilityDecision(c.previous, c.current), c.expected) << c.label;
    }

    // A pending confirmation is for one draft: a read of another draft starts over.
    Coordinator coordinator;
    EXPECT_EQ(coordinator.geometryStabilityDecision(previous, placedSurface(placementAt(120))), Action::retry);
    SuggestionSurfaceState typed = placedSurface(placementAt(140));
    typed.draft = "hello!";
    EXPECT_EQ(coordinator.geometryStabilityDecision(std::nullopt, typed), Action::proceed);
    EXPECT_FALSE(coordinator.pendingGeometry);

    // A limit of 0 means no confirmation at all.
    Coordinator noConfirmation(AutocompleteSurfaceSettlementPolicy(0, 0, 0, 12, 8, 24, 0, 4));
    EXPECT_EQ(noConfirmation.geometryStabilityDecision(previous, placedSurface(placementAt(200))), Action::proceed);
}

TEST(AutocompleteSurfaceRefreshCoordinator, ForgettingDisplaySettlementKeepsTheTextMutation) {
    Coordinator coordinator;
    coordinator.rememberTextMutation("a", 0, surface("hello"));
    EXPECT_EQ(coordinator.placementReadinessDecision(unplacedSurface("hello")), Action::retry);
    EXPECT_EQ(coordinator.geometryStabilityDecision(placedSurface(placementAt(100)), placedSurface(placementAt(120))),
              Action::retry);
    coordinator.forgetDisplaySettlement();
    EXPECT_FALSE(coordinator.pendingPlacementReadiness);
    EXPECT_FALSE(coordinator.pendingGeometry);
    EXPECT_TRUE(coordinator.pendingTextMutation);
    coordinator.resetPendingState();
    EXPECT_EQ(coordinator, Coordinator());
}

}  // namespace
}  // namespace corvaline
