// An empty field: the silent initial request, its recheck on later reads, and what drops it.

#include <gtest/gtest.h>

#include "Tests/AutoComplete/Session/SurfaceUpdateTestSupport.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

TEST(AutocompleteSessionEmptyDraftTest, StartsOneSilentRequestAndRechecksItWithoutANewIdentifier) {
    Session session = makeSession();
    const AutocompleteSessionUpdate started = session.updateEmptyDraft(contractFor(field, 1, ""), readySurface(field, 1, ""));

    EXPECT_EQ(decisionNames(started), Names{"model.silentInitialRequest"});
    EXPECT_TRUE(started.display.is<AutocompleteDisplayUpdate::Clear>());
    EXPECT_EQ(started.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::replaceActiveRequest);
    EXPECT_EQ(started.cancellationCachePolicy, AutocompleteCancellationCachePolicy::invalidateCache);
    EXPECT_EQ(started.clearSurfaceID, std::optional<std::string>(field));
    EXPECT_TRUE(started.tabCapture.is<AutocompleteTabCaptureUpdate::Unavailable>());
    ASSERT_TRUE(started.modelRequest);
    EXPECT_EQ(started.modelRequest->id, 1u);
    EXPECT_EQ(started.modelRequest->prompt, context);
    EXPECT_EQ(started.modelRequest->requiredPromptSuffix, std::optional<std::string>(""));
    EXPECT_TRUE(waitingOf(session).isSilent);
    EXPECT_FALSE(waitingOf(session).displaySuspendedUntilSurfaceProof);

    const AutocompleteSessionUpdate rechecked =
        session.updateEmptyDraft(contractFor(field, 2, ""), readySurface(field, 2, ""));
    EXPECT_EQ(decisionNames(rechecked), Names{"surface.recheckedSilentInitial"});
    EXPECT_TRUE(rechecked.display.is<AutocompleteDisplayUpdate::Unchanged>());
    EXPECT_TRUE(rechecked.tabCapture.is<AutocompleteTabCaptureUpdate::Unchanged>());
    EXPECT_FALSE(rechecked.modelRequest);
    EXPECT_EQ(session.nextRequestID, 2u);
    EXPECT_EQ(waitingOf(session).revisionId, 2u);
    EXPECT_EQ(waitingOf(session).request.id, 1u);
}

TEST(AutocompleteSessionEmptyDraftTest, SuspendsTheSilentRequestUnlessTheFieldIsDisplayReady) {
    struct Case {
        const char* name;
        SuggestionSurfaceState surface;
        bool suspended;
        bool hasPlacement;
    };
    const Case cases[] = {
        {"ready", readySurface(field, 1, ""), false, true},
        {"no placement", unplacedSurface(field, 1, ""), true, false},
        {"cannot inject", readOnlySurface(field, 1, ""), true, true},
    };
    for (const Case& c : cases) {
        Session session = makeSession();
        session.updateEmptyDraft(contractFor(field, 1, ""), c.surface);
        EXPECT_EQ(waitingOf(session).displaySuspendedUntilSurfaceProof, c.suspended) << c.name;
        EXPECT_EQ(waitingOf(session).placement.has_value(), c.hasPlacement) << c.name;
    }
}

TEST(AutocompleteSessionEmptyDraftTest, ReplacesAPendingRequestThatNoLongerMatchesTheEmptyField) {
    struct Case {
        const char* name;
        WritingAutocompleteContract writing;
        SuggestionSurfaceState surface;
    };
    const Case cases[] = {
        {"older revision", contractFor(field, 2, ""), readySurface(field, 2, "")},
        {"other prompt prefix", contractFor(field, 5, "", {}, "Thread: dinner\nMe: "), readySurface(field, 5, "")},
        {"newline now invalidates", contractFor(field, 5, "", {.invalidatesOnNewline = true}), readySurface(field, 5, "")},
        {"other field", contractFor(otherField, 5, ""), readySurface(otherField, 5, "")},
    };
    for (const Case& c : cases) {
        Session session = makeSession();
        session.updateEmptyDraft(contractFor(field, 3, ""), readySurface(field, 3, ""));
        const AutocompleteSessionUpdate update = session.updateEmptyDraft(c.writing, c.surface);
        EXPECT_EQ(decisionNames(update), Names{"model.silentInitialRequest"}) << c.name;
        ASSERT_TRUE(update.modelRequest) << c.name;
        EXPECT_EQ(update.modelRequest->id, 2u) << c.name;
        // The replaced request's field is the one cleared.
        EXPECT_EQ(update.clearSurfaceID, std::optional<std::string>(field)) << c.name;
        EXPECT_EQ(update.cancellationCachePolicy, AutocompleteCancellationCachePolicy::invalidateCache) << c.name;
    }
}

TEST(AutocompleteSessionEmptyDraftTest, DropsEverythingForAFieldOfWhiteSpaceOrAPromptWithNothingVisible) {
    Session session = makeSession();
    session.updateEmptyDraft(contractFor(field, 1, ""), readySurface(field, 1, ""));
    const AutocompleteSessionUpdate spaces = session.updateEmptyDraft(contractFor(field, 2, " "), readySurface(field, 2, " "));
    EXPECT_EQ(decisionNames(spaces), Names{"candidate.dropped"});
    EXPECT_EQ(spaces.modelSchedulingPolicy, AutocompleteModelSchedulingPolicy::cancelActiveRequest);
    EXPECT_EQ(spaces.requiredReadScope, AutocompleteReadScope::fullContext);
    EXPECT_EQ(spaces.clearSurfaceID, std::optional<std::string>(field));
    EXPECT_TRUE(session.state.is<Session::State::Idle>());

    Session blankPrompt = makeSession();
    const AutocompleteSessionUpdate dropped =
        blankPrompt.updateEmptyDraft(contractFor(otherField, 1, "", {}, " \n\t"), readySurface(otherField, 1, ""));
    EXPECT_EQ(decisionNames(dropped), Names{"candidate.dropped"});
    EXPECT_EQ(dropped.clearSurfaceID, std::optional<std::string>(otherField));
    EXPECT_EQ(blankPrompt.nextRequestID, 1u);
}

TEST(AutocompleteSessionEmptyDraftTest, AnEmptySurfaceProofRechecksOnlyTheSilentRequestOfThatField) {
    Session session = makeSession();
    session.updateEmptyDraft(contractFor(field, 3, ""), unplacedSurface(field, 3, ""));
    const Session before = session;

    EXPECT_FALSE(session.updateEmptySurfaceProof(readySurface(otherField, 4, "")));
    EXPECT_FALSE(session.updateEmptySurfaceProof(readySurface(field, 2, "")));
    EXPECT_FALSE(session.updateEmptySurfaceProof(readySurface(field, 4, " ")));
    EXPECT_EQ(session, before);

    const std::optional<AutocompleteSessionUpdate> rechecked = session.updateEmptySurfaceProof(readySurface(field, 3, ""));
    ASSERT_TRUE(rechecked);
    EXPECT_EQ(decisionNames(*rechecked), Names{"surface.recheckedSilentInitial"});
    EXPECT_FALSE(waitingOf(session).displaySuspendedUntilSurfaceProof);
    EXPECT_TRUE(waitingOf(session).placement);

    // Not display-ready again: suspended, the last placement kept.
    ASSERT_TRUE(session.updateEmptySurfaceProof(readOnlySurface(field, 4, "")));
    EXPECT_TRUE(waitingOf(session).displaySuspendedUntilSurfaceProof);
    EXPECT_EQ(waitingOf(session).placement, std::optional<SuggestionPlacement>(placement(400)));

    // A request that is not silent is left to the surface update.
    Session typed = makeSession();
    typed.updateEmptyDraft(contractFor(field, 1, ""), readySurface(field, 1, ""));
    typed.state.as<Session::WaitingInitial>()->isSilent = false;
    EXPECT_FALSE(typed.updateEmptySurfaceProof(readySurface(field, 2, "")));
}

TEST(AutocompleteSessionEmptyDraftTest, KeepsAHeldSilentAnswerWhileTheFieldStaysEmpty) {
    Session session = makeSession();
    session.updateEmptyDraft(contractFor(field, 1, ""), unplacedSurface(field, 1, ""));
    holdAnswer(session, {"Sounds", " good"});

    const AutocompleteSessionUpdate rechecked = session.updateEmptyDraft(contractFor(field, 2, ""), readySurface(field, 2, ""));
    EXPECT_EQ(decisionNames(rechecked), Names{"surface.recheckedSilentInitial"});
    EXPECT_EQ(hiddenOf(session).revisionId, 2u);
    EXPECT_EQ(hiddenOf(session).chunk, "Sounds good");

    ASSERT_TRUE(session.updateEmptySurfaceProof(unplacedSurface(field, 3, "")));
    EXPECT_EQ(hiddenOf(session).revisionId, 3u);
    EXPECT_TRUE(hiddenOf(session).placement);

    const AutocompleteSessionUpdate replaced =
        session.updateEmptyDraft(contractFor(field, 4, "", {}, "Thread: dinner\nMe: "), readySurface(field, 4, ""));
    EXPECT_EQ(decisionNames(replaced), Names{"model.silentInitialRequest"});
    EXPECT_TRUE(waitingOf(session).isSilent);
    EXPECT_EQ(waitingOf(session).request.id, 2u);
}

TEST(AutocompleteSessionEmptyDraftTest, SilentRequestTests) {
    EXPECT_FALSE(sessionrules::silentInitialIsAllowed(contractFor(field, 1, "", {}, " \n ")));
    EXPECT_TRUE(sessionrules::silentInitialIsAllowed(contractFor(field, 1, "", {}, " \nx")));

    Session::WaitingInitial silent{.draft = "", .isSilent = true, .requestContext = {.promptUserDraft = ""}};
    EXPECT_TRUE(sessionrules::shouldImmediatelyReanchorSilentInitialRequest(silent, "  h"));
    EXPECT_FALSE(sessionrules::shouldImmediatelyReanchorSilentInitialRequest(silent, " \n "));
    Session::WaitingInitial typedDraft = silent;
    typedDraft.draft = "hi";
    EXPECT_FALSE(sessionrules::shouldImmediatelyReanchorSilentInitialRequest(typedDraft, "h"));
    Session::WaitingInitial carriedUserDraft = silent;
    carriedUserDraft.requestContext.promptUserDraft = " ";
    EXPECT_FALSE(sessionrules::shouldImmediatelyReanchorSilentInitialRequest(carriedUserDraft, "h"));
    Session::WaitingInitial notSilent = silent;
    notSilent.isSilent = false;
    EXPECT_FALSE(sessionrules::shouldImmediatelyReanchorSilentInitialRequest(notSilent, "h"));
}

}  // namespace
}  // namespace corvaline::testing
