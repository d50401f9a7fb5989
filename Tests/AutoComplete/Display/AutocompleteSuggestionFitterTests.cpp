#include <gtest/gtest.h>

#include "AutoComplete/Display/AutocompleteSuggestionFitter.h"
#include "AutoComplete/Display/AutocompleteVisibleSuggestionKey.h"
#include "AutoComplete/Policy/AutocompleteCandidateQualityPolicy.h"
#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "Tests/AutoComplete/TextAnalysisTestSupport.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::FakeTextMeasurer;
using testing::modelEvidence;
using Termination = InferenceGenerationTermination;
using Stop = AutocompleteSuggestionFitStopReason;
using Unavailable = AutocompleteSuggestionFitUnavailableReason;
using Units = std::vector<std::string>;

// One fit, with the defaults of an ordinary first chunk: the model stopped on its own, the caret
// line has room for 100 characters and four units may show.
struct Fit {
    std::string chunk0;
    std::optional<std::string> chunk1{};
    std::optional<Termination> termination = Termination::stopToken;
    bool chunk0Evidence = true;
    bool provenByTopUp = false;
    std::optional<Units> authorized{};
    std::optional<Units> pending{};
    std::string precedingText = "Hello";
    std::optional<AutocompleteCandidateQualityContext> context{};
    AutocompleteCandidateExtent extent = AutocompleteCandidateExtent::complete;
    double remainingWidth = 1000;
    int64_t maxUnits = 4;

    AutocompleteSuggestionFitOutcome run(FakeTextMeasurer& measurer) const {
        // The terminal chunk carries the termination; the other one is a finished earlier answer.
        std::optional<AutocompleteScopedTokenEvidence> chunk0Facts;
        if (chunk0Evidence) chunk0Facts = modelEvidence({chunk0}, chunk1 ? Termination::stopToken : termination);
        std::optional<AutocompleteScopedTokenEvidence> chunk1Facts;
        if (chunk1) chunk1Facts = modelEvidence({*chunk1}, termination);
        return AutocompleteSuggestionFitter::fit(chunk0, chunk1, chunk0Facts, chunk1Facts, provenByTopUp, authorized,
                                                 pending, precedingText, context, extent, testing::placement(remainingWidth),
                                                 measurer, maxUnits);
    }
    AutocompleteSuggestionFitOutcome run() const {
        FakeTextMeasurer measurer;
        return run(measurer);
    }
};

AutocompleteFittedSuggestion fitted(Units units, Stop stop, int64_t source, int64_t remaining,
                                    std::optional<Termination> termination = Termination::stopToken) {
    std::string text;
    for (const std::string& unit : units) text += unit;
    const double width = 10.0 * static_cast<double>(text::graphemeCount(text));
    return {.suggestionText = text,
            .acceptanceUnits = std::move(units),
            .requiredInlineWidth = width,
            .stopReason = stop,
            .sourceInlineTextLength = source,
            .remainingInlineTextLength = remaining,
            .terminalGenerationTermination = termination};
}

// What a fitted outcome shows; nothing when it is unavailable.
Units unitsOf(const AutocompleteSuggestionFitOutcome& outcome) {
    const AutocompleteFittedSuggestion* suggestion = outcome.fittedSuggestion();
    return suggestion ? suggestion->acceptanceUnits : Units{};
}
std::optional<Stop> stopOf(const AutocompleteSuggestionFitOutcome& outcome) {
    const AutocompleteFittedSuggestion* suggestion = outcome.fittedSuggestion();
    return suggestion ? std::optional<Stop>(suggestion->stopReason) : std::nullopt;
}
std::string textOf(const AutocompleteSuggestionFitOutcome& outcome) {
    const AutocompleteFittedSuggestion* suggestion = outcome.fittedSuggestion();
    return suggestion ? suggestion->suggestionText : std::string();
}
std::optional<Unavailable> reasonOf(const AutocompleteSuggestionFitOutcome& outcome) {
    return outcome.unavailableReason();
}

TEST(AutocompleteSuggestionFitterTest, RefusesABadSeamWithTheUsersText) {
    for (const char* answer : {" world", ", then", ". Next", "-ish", "\u2019s all", "'s all", ") x"}) {
        EXPECT_EQ(reasonOf(Fit{.chunk0 = answer, .precedingText = "Hello "}.run()), Unavailable::invalidBoundary) << answer;
        EXPECT_FALSE(unitsOf(Fit{.chunk0 = answer, .precedingText = "Hello"}.run()).empty()) << answer;
    }
    EXPECT_EQ(unitsOf(Fit{.chunk0 = ", then"}.run()), (Units{",", " then"}));
    EXPECT_EQ(unitsOf(Fit{.chunk0 = "(aside)", .precedingText = "Hello "}.run()), (Units{"(", "aside", ")"}));
    EXPECT_EQ(unitsOf(Fit{.chunk0 = "world", .precedingText = ""}.run()), (Units{"world"}));
    EXPECT_EQ(reasonOf(Fit{.chunk0 = " world", .precedingText = "Hello\n"}.run()), Unavailable::invalidBoundary);

    using AutocompleteSuggestionFitter::hasValidBoundary;
    EXPECT_TRUE(hasValidBoundary("", "Hello "));
    EXPECT_TRUE(hasValidBoundary("\u201Cquote", "Hello "));   // an initial quote may open a word
    EXPECT_FALSE(hasValidBoundary("\u201Dquote", "Hello "));  // a final quote may not
}

TEST(AutocompleteSuggestionFitterTest, ShowsOnlyUpToALineBreak) {
    EXPECT_EQ((Fit{.chunk0 = " world\nNext line"}.run()),
              AutocompleteSuggestionFitOutcome::fitted(fitted({" world"}, Stop::inputExhausted, 6, 0)));
    EXPECT_EQ(reasonOf(Fit{.chunk0 = "\nNext line"}.run()), Unavailable::noFirstAcceptanceUnit);
    EXPECT_EQ(reasonOf(Fit{.chunk0 = "   "}.run()), Unavailable::noFirstAcceptanceUnit);
}

TEST(AutocompleteSuggestionFitterTest, HoldsBackAFinalWordThatMayStillContinue) {
    const std::optional<Termination> budget = Termination::visibleTokenBudget;
    EXPECT_EQ(reasonOf(Fit{.chunk0 = " world", .termination = budget}.run()), Unavailable::unprovenFinalLexicalBoundary);
    EXPECT_EQ(reasonOf(Fit{.chunk0 = " world", .termination = std::nullopt}.run()), Unavailable::unprovenFinalLexicalBoundary);
    EXPECT_EQ(reasonOf(Fit{.chunk0 = " world", .chunk0Evidence = false}.run()), Unavailable::unprovenFinalLexicalBoundary);
    for (Termination finished : {Termination::stopToken, Termination::inlineBoundary}) {
        EXPECT_EQ((Fit{.chunk0 = " world", .termination = finished}.run()),
                  AutocompleteSuggestionFitOutcome::fitted(fitted({" world"}, Stop::inputExhausted, 6, 0, finished)));
    }
    // More inline text after the word ends it.
    EXPECT_EQ((Fit{.chunk0 = " world ", .termination = budget}.run()),
              AutocompleteSuggestionFitOutcome::fitted(fitted({" world"}, Stop::inputExhausted, 7, 1, budget)));
    EXPECT_EQ((Fit{.chunk0 = " big world", .termination = budget}.run()),
              AutocompleteSuggestionFitOutcome::fitted(fitted({" big"}, Stop::unprovenFinalLexicalBoundary, 10, 6, budget)));
    // A hyphen or an apostrophe may continue the word too; a full stop ends it.
    EXPECT_EQ(unitsOf(Fit{.chunk0 = " well-", .termination = budget}.run()), (Units{" well"}));
    EXPECT_EQ(unitsOf(Fit{.chunk0 = " dogs'", .termination = budget}.run()), (Units{" dogs"}));
    EXPECT_EQ(stopOf(Fit{.chunk0 = " end.", .termination = budget}.run()), Stop::inputExhausted);
    // A top-up proved that the first chunk ends at a word boundary.
    EXPECT_EQ(stopOf(Fit{.chunk0 = " world", .termination = budget, .provenByTopUp = true}.run()), Stop::inputExhausted);
    // Authorized text covering the whole word keeps it shown.
    EXPECT_EQ(stopOf(Fit{.chunk0 = " world", .termination = budget, .authorized = Units{" world"}}.run()),
              Stop::inputExhausted);
    // With a top-up, its evidence decides, and the first chunk's proof no longer counts.
    EXPECT_EQ(unitsOf(Fit{.chunk0 = " big", .chunk1 = " world", .termination = budget, .provenByTopUp = true}.run()),
              (Units{" big"}));
}

TEST(AutocompleteSuggestionFitterTest, NeedsRoomOnTheCaretLine) {
    for (double width : {0.0, -5.0, FakeTextMeasurer::infinity, FakeTextMeasurer::notANumber}) {
        FakeTextMeasurer measurer;
        measurer.answer = 0;
        EXPECT_EQ(reasonOf(Fit{.chunk0 = " world", .remainingWidth = width}.run(measurer)), Unavailable::noInlineWidth)
            << width;
    }
    EXPECT_EQ(reasonOf(Fit{.chunk0 = " world", .remainingWidth = 59}.run()), Unavailable::firstAcceptanceUnitWidthLimit);
    EXPECT_EQ(stopOf(Fit{.chunk0 = " world", .remainingWidth = 60}.run()), Stop::inputExhausted);
    for (double invalid : {FakeTextMeasurer::notANumber, FakeTextMeasurer::infinity, -1.0}) {
        FakeTextMeasurer measurer;
        measurer.answer = invalid;
        EXPECT_EQ(reasonOf(Fit{.chunk0 = " world"}.run(measurer)), Unavailable::firstAcceptanceUnitWidthLimit) << invalid;
        // A later unit that cannot be measured stops the fit like one that does not fit.
        FakeTextMeasurer later;
        later.scriptedAnswers = {40, invalid};
        EXPECT_EQ(stopOf(Fit{.chunk0 = " big world"}.run(later)), Stop::widthLimit) << invalid;
        // The final measurement must succeed as well.
        FakeTextMeasurer last;
        last.scriptedAnswers = {60, invalid};
        EXPECT_EQ(reasonOf(Fit{.chunk0 = " world"}.run(last)), Unavailable::noInlineWidth) << invalid;
    }

    FakeTextMeasurer measurer;
    EXPECT_EQ((Fit{.chunk0 = " big wide world", .remainingWidth = 100}.run(measurer)),
              AutocompleteSuggestionFitOutcome::fitted(fitted({" big", " wide"}, Stop::widthLimit, 15, 6)));
    ASSERT_FALSE(measurer.styles.empty());
    EXPECT_EQ(measurer.styles.front(), (AutocompleteTextStyle{.fontName = "Body", .fontSize = 13, .lineHeight = 16}));
}

TEST(AutocompleteSuggestionFitterTest, StopsAtTheUnitLimitBeforeTheWidth) {
    EXPECT_EQ((Fit{.chunk0 = " a b c d e", .remainingWidth = 80}.run()),
              AutocompleteSuggestionFitOutcome::fitted(fitted({" a", " b", " c", " d"}, Stop::visibleUnitLimit, 10, 2)));
    EXPECT_EQ(stopOf(Fit{.chunk0 = " a b c d"}.run()), Stop::inputExhausted);
    EXPECT_EQ(unitsOf(Fit{.chunk0 = " a b", .maxUnits = 1}.run()), (Units{" a"}));
}

TEST(AutocompleteSuggestionFitterTest, ShowsAProgressiveCandidateOnlyAsFarAsItIsSafe) {
    const AutocompleteCandidateExtent progressive = AutocompleteCandidateExtent::progressive;
    EXPECT_EQ((Fit{.chunk0 = " in 2023.", .extent = progressive}.run()),
              AutocompleteSuggestionFitOutcome::fitted(fitted({" in", " 2023"}, Stop::progressiveSafetyLimit, 9, 1)));
    EXPECT_EQ(unitsOf(Fit{.chunk0 = " in 2023."}.run()), (Units{" in", " 2023", "."}));
    EXPECT_EQ(reasonOf(Fit{.chunk0 = ".", .extent = progressive}.run()), Unavailable::progressiveSafetyLimit);
    // The offered prefix shifts the logical candidate: its risk lies before this chunk.
    const AutocompleteCandidateQualityContext offered{.continuationPrefix = " in 2023"};
    EXPECT_EQ(reasonOf(Fit{.chunk0 = ".", .context = offered, .extent = progressive}.run()),
              Unavailable::progressiveSafetyLimit);
    EXPECT_EQ(unitsOf(Fit{.chunk0 = ".", .context = offered}.run()), (Units{"."}));
}

TEST(AutocompleteSuggestionFitterTest, KeepsUnitsAlreadyOfferedAsTheyWereCut) {
    std::string loop;
    for (int i = 0; i < 8; ++i) loop += "abc";
    // The offered prefix holds an open loop, so the policy authorizes nothing of this chunk.
    const Fit unsafe{.chunk0 = "hello world",
                     .precedingText = "",
                     .context = AutocompleteCandidateQualityContext{.continuationPrefix = loop},
                     .extent = AutocompleteCandidateExtent::progressive};
    EXPECT_EQ(reasonOf(unsafe.run()), Unavailable::progressiveSafetyLimit);

    Fit authorized = unsafe;
    authorized.authorized = Units{"hel", "lo"};
    EXPECT_EQ(authorized.run(),
              AutocompleteSuggestionFitOutcome::fitted(fitted({"hel", "lo"}, Stop::progressiveSafetyLimit, 11, 6)));

    // Pending units keep their cut but are not authorized.
    Fit pending = unsafe;
    pending.pending = Units{"hel", "lo"};
    EXPECT_EQ(reasonOf(pending.run()), Unavailable::progressiveSafetyLimit);
    EXPECT_EQ(unitsOf(Fit{.chunk0 = "hello world", .pending = Units{"hel", "lo"}, .precedingText = ""}.run()),
              (Units{"hel", "lo", " world"}));

    // Units that the text does not begin with, or an empty one, are not used.
    EXPECT_EQ(unitsOf(Fit{.chunk0 = "hello world", .authorized = Units{"help"}, .precedingText = ""}.run()),
              (Units{"hello", " world"}));
    EXPECT_EQ(unitsOf(Fit{.chunk0 = "hello world", .authorized = Units{"hel", ""}, .precedingText = ""}.run()),
              (Units{"hello", " world"}));
}

TEST(AutocompleteSuggestionFitterTest, CutsStandalonePunctuationBackWhenTheGenerationWasCutShort) {
    const std::optional<Termination> tokenLimit = Termination::modelTokenLimit;
    EXPECT_EQ(reasonOf(Fit{.chunk0 = ").", .termination = tokenLimit, .precedingText = "Hello (see"}.run()),
              Unavailable::unprovenFinalLexicalBoundary);
    EXPECT_EQ((Fit{.chunk0 = ").", .termination = tokenLimit, .authorized = Units{")"}, .precedingText = "Hello (see"}.run()),
              AutocompleteSuggestionFitOutcome::fitted(fitted({")"}, Stop::unprovenFinalLexicalBoundary, 2, 1, tokenLimit)));
    // The first chunk counts as covered once a top-up proved its end.
    EXPECT_EQ(unitsOf(Fit{.chunk0 = ")", .chunk1 = ".", .termination = tokenLimit, .provenByTopUp = true, .precedingText = "(see"}
                          .run()),
              (Units{")"}));
    // Finished on its own, or with a word in the text, it is shown whole.
    EXPECT_EQ(unitsOf(Fit{.chunk0 = ").", .precedingText = "Hello (see"}.run()), (Units{")", "."}));
    EXPECT_EQ(textOf(Fit{.chunk0 = ") ok.", .termination = tokenLimit, .precedingText = "(see"}.run()), ") ok.");
    // Text left after the fitted units keeps it too.
    EXPECT_EQ(unitsOf(Fit{.chunk0 = ").", .termination = tokenLimit, .precedingText = "(see", .maxUnits = 1}.run()),
              (Units{")"}));

    using AutocompleteSuggestionFitter::isStandalonePunctuationSuggestion;
    EXPECT_TRUE(isStandalonePunctuationSuggestion(" \u2014", " \u2014 !"));
    EXPECT_FALSE(isStandalonePunctuationSuggestion(" +", " +"));  // a symbol, not punctuation
    EXPECT_FALSE(isStandalonePunctuationSuggestion(")", ") 3"));

    using AutocompleteSuggestionFitter::acceptanceUnitPrefix;
    EXPECT_EQ(acceptanceUnitPrefix({" a", " b", " c"}, std::string_view(" a b"), " a b c"), (Units{" a", " b"}));
    EXPECT_EQ(acceptanceUnitPrefix({" a", " b"}, std::string_view(" a b c d"), " a b"), (Units{" a", " b"}));
    EXPECT_EQ(acceptanceUnitPrefix({" a", " b"}, std::string_view(" x"), " a b"), Units{});
    EXPECT_EQ(acceptanceUnitPrefix({" a", " b"}, std::nullopt, " a b"), Units{});
}

TEST(AutocompleteSuggestionFitterTest, CountsCharactersNotBytes) {
    const AutocompleteSuggestionFitOutcome outcome = (Fit{.chunk0 = " caf\u00E9 \U0001F44D\U0001F3FD ok", .maxUnits = 2}.run());
    EXPECT_EQ(outcome, AutocompleteSuggestionFitOutcome::fitted(
                           fitted({" caf\u00E9", " \U0001F44D\U0001F3FD"}, Stop::visibleUnitLimit, 10, 3)));
}

// The session reports these names in its decisions and diagnostics.
TEST(AutocompleteSuggestionFitterTest, ReasonsAreNamedAfterTheirCases) {
    const std::pair<Stop, std::string_view> stops[] = {
        {Stop::inputExhausted, "inputExhausted"},
        {Stop::unprovenFinalLexicalBoundary, "unprovenFinalLexicalBoundary"},
        {Stop::widthLimit, "widthLimit"},
        {Stop::visibleUnitLimit, "visibleUnitLimit"},
        {Stop::progressiveSafetyLimit, "progressiveSafetyLimit"},
    };
    for (const auto& [reason, expected] : stops) EXPECT_EQ(name(reason), expected);
    const std::pair<Unavailable, std::string_view> unavailable[] = {
        {Unavailable::invalidBoundary, "invalidBoundary"},
        {Unavailable::noFirstAcceptanceUnit, "noFirstAcceptanceUnit"},
        {Unavailable::unprovenFinalLexicalBoundary, "unprovenFinalLexicalBoundary"},
        {Unavailable::noInlineWidth, "noInlineWidth"},
        {Unavailable::firstAcceptanceUnitWidthLimit, "firstAcceptanceUnitWidthLimit"},
        {Unavailable::progressiveSafetyLimit, "progressiveSafetyLimit"},
    };
    for (const auto& [reason, expected] : unavailable) EXPECT_EQ(name(reason), expected);
}

// A model answer as the session receives it: canonical seam, evidence scoped to the text, judged,
// then fitted; later the user types part of it and the evidence follows the rest.
TEST(AutocompleteSuggestionFitterTest, FitsAJudgedModelAnswerAndItsTypedAheadSuffix) {
    const std::vector<std::string> tokens{"\u00A0wor", "ld is", " wide\nand"};
    const std::string answer = testing::joinedTokens(tokens);
    const InferenceTokenDistributionFacts facts = testing::distributionFacts(tokens, Termination::visibleTokenBudget);
    const std::string draft = "Hello";

    const std::string canonical = AutocompleteBoundaryWhitespace::canonicalContinuation(answer, draft);
    EXPECT_EQ(canonical, " world is wide\nand");
    // Rewriting the seam moves the bytes: the model's facts no longer line up.
    const AutocompleteScopedTokenEvidence rewritten = AutocompleteTokenEvidenceProjection::modelContinuation(canonical, facts);
    EXPECT_EQ(rewritten.availability, AutocompleteScopedTokenEvidenceAvailability::invalidRuntimeAlignment);
    const AutocompleteScopedTokenEvidence raw = AutocompleteTokenEvidenceProjection::modelContinuation(answer, facts);
    EXPECT_TRUE(raw.isExact());
    const std::optional<AutocompleteScopedTokenEvidence> suffix =
        AutocompleteTokenEvidenceProjection::keepingSuffix(canonical.substr(1), answer, raw);
    ASSERT_TRUE(suffix);
    EXPECT_EQ(suffix->availability, AutocompleteScopedTokenEvidenceAvailability::exactLocalProjection);

    const AutocompleteCandidateQualityEvaluation quality = AutocompleteCandidateQualityPolicy::evaluateModelContinuation(
        canonical, rewritten, std::nullopt, AutocompleteCandidateExtent::complete);
    EXPECT_EQ(quality.rejectionReason(), AutocompleteCandidateQualityRejectionReason::noUsableInlineContinuation);
    EXPECT_EQ(quality.inlineText, " world is wide");

    // The line break ends the inline text there, and the generation was cut by its budget: the
    // last word may still continue, so it waits.
    FakeTextMeasurer measurer;
    const AutocompleteSuggestionFitOutcome shown =
        AutocompleteSuggestionFitter::fit(canonical, std::nullopt, rewritten, std::nullopt, false, std::nullopt, std::nullopt,
                                          draft, std::nullopt, AutocompleteCandidateExtent::complete,
                                          testing::placement(1000), measurer, 4);
    EXPECT_EQ(shown, AutocompleteSuggestionFitOutcome::fitted(fitted({" world", " is"}, Stop::unprovenFinalLexicalBoundary,
                                                                     14, 5, Termination::visibleTokenBudget)));
    ASSERT_TRUE(shown.fittedSuggestion());
    const AutocompleteFittedSuggestion& suggestion = *shown.fittedSuggestion();
    EXPECT_EQ((AutocompleteVisibleSuggestionKey{suggestion.suggestionText, suggestion.acceptanceUnits}),
              (AutocompleteVisibleSuggestionKey{" world is", {" world", " is"}}));
    EXPECT_NE((AutocompleteVisibleSuggestionKey{suggestion.suggestionText, suggestion.acceptanceUnits}),
              (AutocompleteVisibleSuggestionKey{" world is", {" world is"}}));

    // The user typed " wo": the rest keeps exact facts, the first one cut inside its token.
    const std::string rest = "rld is wide\nand";
    const std::optional<AutocompleteScopedTokenEvidence> restFacts =
        AutocompleteTokenEvidenceProjection::keepingSuffix(rest, answer, raw);
    ASSERT_TRUE(restFacts);
    ASSERT_TRUE(restFacts->isExact());
    EXPECT_EQ(restFacts->visibleTokenFacts.front().text, "r");
    const AutocompleteSuggestionFitOutcome refit = AutocompleteSuggestionFitter::fit(
        rest, std::nullopt, restFacts, std::nullopt, false, std::nullopt, std::nullopt, draft + " wo", std::nullopt,
        AutocompleteCandidateExtent::complete, testing::placement(1000), measurer, 4);
    EXPECT_EQ(unitsOf(refit), (Units{"rld", " is"}));
    // With its seam rewritten the text is no byte suffix of the raw answer; its facts are dropped.
    const std::optional<AutocompleteScopedTokenEvidence> inexact =
        AutocompleteTokenEvidenceProjection::keepingSuffix(canonical, answer, raw);
    ASSERT_TRUE(inexact);
    EXPECT_EQ(inexact->availability, AutocompleteScopedTokenEvidenceAvailability::unavailableAfterNonExactProjection);
    EXPECT_EQ(inexact->runtimeFacts.generationTermination(), Termination::visibleTokenBudget);
}

}  // namespace
}  // namespace corvaline
