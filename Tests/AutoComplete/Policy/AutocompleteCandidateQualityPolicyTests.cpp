#include <gtest/gtest.h>

#include "AutoComplete/Policy/AutocompleteCandidateQualityPolicy.h"
#include "AutoComplete/Policy/AutocompleteCandidateUsefulnessValidation.h"
#include "Tests/AutoComplete/TextAnalysisTestSupport.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace AutocompleteCandidateQualityPolicy;
using Extent = AutocompleteCandidateExtent;
using Reason = AutocompleteCandidateQualityRejectionReason;
using Rule = AutocompleteCandidateQualityRule;
using Limit = AutocompleteCandidatePrefixAuthorization::Limit;
using Evidence = AutocompleteCandidateQualityEvidence;

std::string repeated(std::string_view block, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += block;
    return text;
}

AutocompleteCandidateQualityContext contextWithPrefix(std::string prefix) {
    return {.prompt = "Reply: ", .currentDraft = "Hi", .promptUserDraft = "Hi", .continuationPrefix = std::move(prefix)};
}

AutocompleteCandidateQualityEvaluation judge(std::string_view continuation, Extent extent = Extent::complete,
                                             std::optional<AutocompleteCandidateQualityContext> context = std::nullopt) {
    return evaluateModelContinuation(continuation, std::nullopt, context, extent);
}

TEST(AutocompleteCandidateQualityPolicyTest, RejectsContinuationsWithNothingUsableInline) {
    for (const char* continuation : {"", "   ", " \u00A0", "ok\tthen", "\nnext", "ok\nnext", "a\u2028b"}) {
        const AutocompleteCandidateQualityEvaluation evaluation = judge(continuation);
        EXPECT_EQ(evaluation.rejectionReason(), Reason::noUsableInlineContinuation) << continuation;
        EXPECT_EQ(evaluation.evidence, Evidence::rejected("structuralInlineValidation:missingTokenFacts"));
        EXPECT_EQ(evaluation.originalText, continuation);
    }

    // The safe count runs to the line feed of the logical candidate.
    const AutocompleteCandidateQualityEvaluation evaluation =
        judge("ok\nnext", Extent::complete, contextWithPrefix("Hi "));
    EXPECT_EQ(evaluation.inlineText, "ok");
    EXPECT_EQ(evaluation.prefixAuthorization,
              (AutocompleteCandidatePrefixAuthorization{
                  .safeUTF8Count = 2,
                  .absoluteSafeUTF8Count = 5,
                  .currentUTF8Range = {3, 10},
                  .logicalContinuationUTF8Count = 10,
                  .limit = Limit::tainted(Reason::noUsableInlineContinuation, {5, 10}),
              }));

    // A taint inside the text already offered leaves nothing of the new continuation.
    const AutocompleteCandidateQualityEvaluation inPrefix = judge("", Extent::complete, contextWithPrefix("abcdefg\nxy"));
    EXPECT_EQ(inPrefix.prefixAuthorization.absoluteSafeUTF8Count, 7);
    EXPECT_EQ(inPrefix.prefixAuthorization.safeUTF8Count, 0);
}

TEST(AutocompleteCandidateQualityPolicyTest, DetectsPathologicalCharacterLoops) {
    struct Case {
        std::string text;
        std::optional<int64_t> judgedLoop;  // partial final repetitions not accepted
        std::optional<int64_t> openLoop;    // accepted
    };
    const Case cases[] = {
        {repeated("abc", 8), 18, 18},  // period 6: three copies of "abcabc" and a fourth
        {repeated("abc", 7) + "xyz", std::nullopt, std::nullopt},
        {repeated("abc", 7) + "ab", std::nullopt, 18},
        {repeated("hello world ", 3), 24, 24},
        {repeated("hello world ", 3).substr(0, 35), std::nullopt, 24},
        {repeated("-.-", 10), std::nullopt, std::nullopt},  // no block holds a letter or number
        {repeated("abcABC", 4), 18, 18},                    // compared in lower case
        {"abcab", std::nullopt, std::nullopt},              // too short to judge
        {repeated("\u00E9t\u00E9", 8), 30, 30},             // a byte offset, not a character offset
        {"Intro: " + repeated("ab", 20), 23, 23},           // period 8, after an unrepeated start
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pathologicalCharacterLoopUTF8Start(c.text, false), c.judgedLoop) << c.text;
        EXPECT_EQ(pathologicalCharacterLoopUTF8Start(c.text, true), c.openLoop) << c.text;
    }

    const AutocompleteCandidateQualityEvaluation loop = judge(repeated("abc", 8));
    EXPECT_EQ(loop.rejectionReason(), Reason::repetitiveOutput);
    EXPECT_EQ(loop.evidence, Evidence::rejected("consecutiveGeneratedLoop:missingTokenFacts"));
    EXPECT_EQ(loop.prefixAuthorization.absoluteSafeUTF8Count, 18);
    EXPECT_EQ(loop.prefixAuthorization.limit, Limit::tainted(Reason::repetitiveOutput, {18, 24}));
    EXPECT_TRUE(judge(repeated("abc", 7) + "ab").isAccepted());

    // The loop is judged over the logical candidate: the offered prefix counts.
    const AutocompleteCandidateQualityEvaluation acrossChunks =
        judge("c", Extent::complete, contextWithPrefix(repeated("abc", 7) + "ab"));
    EXPECT_EQ(acrossChunks.rejectionReason(), Reason::repetitiveOutput);
    EXPECT_EQ(acrossChunks.prefixAuthorization.absoluteSafeUTF8Count, 18);
    EXPECT_EQ(acrossChunks.prefixAuthorization.safeUTF8Count, 0);
}

TEST(AutocompleteCandidateQualityPolicyTest, RejectsIncoherentBoundaryArtifacts) {
    struct Case {
        std::string continuation;
        bool artifact;
    };
    const Case cases[] = {
        {" ,", true},
        {",", false},
        {" ...", false},
        {" .", true},
        {" ..", true},
        {" )", true},
        {" ] x", true},
        {" }", true},
        {"\n, x", true},
        {" \u2019re", true},
        {" 'tis", false},
        {" 'S good", true},
        {" 'd", true},
        {" \u2019ll", true},
        {"'s", false},
        {" 'x", false},
        {"\uFFFDabc", true},
        {" \uFFFD", true},
        {"\xFF"
         "abc",
         true},
        {"\u0301x", true},
        {"\u0301\u0302x", true},
        {" \u0301x", false},
        {" (aside)", false},
        {" word", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hasIncoherentBoundaryArtifact(c.continuation), c.artifact) << c.continuation;
    }
    const AutocompleteCandidateQualityEvaluation comma = judge(" ,");
    EXPECT_EQ(comma.rejectionReason(), Reason::incoherentBoundaryArtifact);
    EXPECT_EQ(comma.evidence, Evidence::rejected("malformedInlineBoundary:missingTokenFacts"));
    EXPECT_EQ(comma.prefixAuthorization.absoluteSafeUTF8Count, 0);  // no open risk to cut at
    EXPECT_TRUE(judge(",").isAccepted());
}

TEST(AutocompleteCandidateQualityPolicyTest, ProgressiveCandidatesStopAtTheEarliestOpenRisk) {
    struct Case {
        std::string text;
        std::optional<Limit> limit;
    };
    const Case cases[] = {
        {"in 2023.", Limit::openRisk(Rule::terminalNumericJoin, {7, 8})},
        {"page 3/", Limit::openRisk(Rule::terminalNumericJoin, {6, 7})},
        {"a,", Limit::openRisk(Rule::terminalPunctuationJoin, {1, 2})},
        {"items;", Limit::openRisk(Rule::terminalPunctuationJoin, {5, 6})},
        {" ..", Limit::openRisk(Rule::ambiguousLeadingPunctuation, {1, 3})},
        {".", Limit::openRisk(Rule::ambiguousLeadingPunctuation, {0, 1})},
        // Same byte: the rule whose raw value sorts first.
        {"in 2023,", Limit::openRisk(Rule::terminalNumericJoin, {7, 8})},
        // A loop before a terminal risk wins by position.
        {repeated("abc", 8) + ",", Limit::openRisk(Rule::pathologicalCharacterLoop, {18, 25})},
        {"the end.", std::nullopt},
        {" ...", std::nullopt},
    };
    for (const Case& c : cases) {
        const AutocompleteCandidatePrefixAuthorization authorization = absolutePrefixAuthorization(c.text, Extent::progressive);
        EXPECT_EQ(authorization.limit, c.limit) << c.text;
        const int64_t expectedSafe = c.limit ? c.limit->unsafeUTF8Range().lowerBound : static_cast<int64_t>(c.text.size());
        EXPECT_EQ(authorization.absoluteSafeUTF8Count, expectedSafe) << c.text;
        EXPECT_EQ(absolutePrefixAuthorization(c.text, Extent::complete).limit, std::nullopt) << c.text;
    }

    const AutocompleteCandidateQualityEvaluation numeric = judge(" 2023.", Extent::progressive, contextWithPrefix("in"));
    EXPECT_TRUE(numeric.isAccepted());
    EXPECT_EQ(numeric.prefixAuthorization,
              (AutocompleteCandidatePrefixAuthorization{
                  .safeUTF8Count = 5,
                  .absoluteSafeUTF8Count = 7,
                  .currentUTF8Range = {2, 8},
                  .logicalContinuationUTF8Count = 8,
                  .limit = Limit::openRisk(Rule::terminalNumericJoin, {7, 8}),
              }));
    const AutocompleteCandidateQualityEvaluation finished = judge(" 2023.", Extent::complete, contextWithPrefix("in"));
    EXPECT_EQ(finished.prefixAuthorization.safeUTF8Count, 6);
    EXPECT_EQ(finished.prefixAuthorization.limit, std::nullopt);

    // Rejected, and the taint starts where the open risk did.
    const AutocompleteCandidateQualityEvaluation leading = judge(" ..", Extent::progressive);
    EXPECT_EQ(leading.rejectionReason(), Reason::incoherentBoundaryArtifact);
    EXPECT_EQ(leading.prefixAuthorization.limit, Limit::tainted(Reason::incoherentBoundaryArtifact, {1, 3}));
}

TEST(AutocompleteCandidateQualityPolicyTest, ReportsEvidenceScopeAndContextMeasures) {
    const AutocompleteCandidateQualityEvaluation bare = judge(" world");
    EXPECT_EQ(bare.outcome, AutocompleteCandidateQualityEvaluation::Outcome::accepted(" world"));
    EXPECT_EQ(bare.inlineText, " world");
    EXPECT_EQ(bare.evidence, Evidence::unavailable());
    EXPECT_EQ(bare.evidenceScopeAvailability, std::nullopt);
    EXPECT_EQ(bare.contextPromptLength, std::nullopt);

    const AutocompleteCandidateQualityContext context{
        .prompt = "Write: cafe\u0301", .currentDraft = "cafe\u0301", .promptUserDraft = "cafe\u0301", .continuationPrefix = ""};
    const AutocompleteCandidateQualityEvaluation withContext = judge(" world", Extent::complete, context);
    EXPECT_EQ(withContext.evidence, Evidence::accepted("contextChecksAppliedWithoutTokenFacts"));
    EXPECT_EQ(withContext.contextPromptLength, 11);  // characters, not bytes or scalars
    EXPECT_EQ(withContext.contextDraftLength, 4);

    AutocompleteScopedTokenEvidence exact = testing::modelEvidence({" wo", "rld"}, InferenceGenerationTermination::stopToken);
    exact.visibleTokenFacts[1].selectionWasConstrainedByTokenHealing = true;
    const AutocompleteCandidateQualityEvaluation withFacts =
        evaluateModelContinuation(" world", exact, context, Extent::complete);
    EXPECT_EQ(withFacts.evidence, Evidence::accepted("exactModelContinuation:withContext"));
    EXPECT_EQ(withFacts.evidenceScopeAvailability, "exactModelContinuation");
    EXPECT_EQ(withFacts.exactVisibleTokenFactCount, 2);
    EXPECT_EQ(withFacts.exactHealingConstrainedTokenFactCount, 1);
    EXPECT_EQ(evaluateModelContinuation(" world", exact, std::nullopt, Extent::complete).evidence,
              Evidence::accepted("exactModelContinuation:withoutContext"));

    AutocompleteScopedTokenEvidence merged = exact;
    merged.availability = AutocompleteScopedTokenEvidenceAvailability::unavailableAfterChunkMerge;
    const AutocompleteCandidateQualityEvaluation notExact =
        evaluateModelContinuation(" ,", merged, context, Extent::complete);
    EXPECT_EQ(notExact.evidence, Evidence::rejected("malformedInlineBoundary:unavailableAfterChunkMerge"));
    EXPECT_EQ(notExact.exactVisibleTokenFactCount, 0);
    EXPECT_EQ(notExact.exactHealingConstrainedTokenFactCount, 0);
}

TEST(AutocompleteCandidateQualityPolicyTest, ContextMeasuresCompareByTheirCounts) {
    const auto measured = [](SharedText draft) {
        return judge(" world", Extent::complete,
                     AutocompleteCandidateQualityContext{.prompt = "Write: " + draft, .currentDraft = draft, .promptUserDraft = draft, .continuationPrefix = ""});
    };
    // Different drafts of as many characters measure alike; a longer one does not.
    EXPECT_EQ(measured("cafe\u0301").contextDraftLength, measured("cafe").contextDraftLength);
    EXPECT_EQ(measured("cafe\u0301"), measured("cafe"));
    EXPECT_NE(measured("cafe\u0301").contextDraftLength, measured("cafes").contextDraftLength);
    EXPECT_NE(judge(" world").contextDraftLength, measured("").contextDraftLength);
    EXPECT_EQ(measured("").contextDraftLength, 0);
}

TEST(AutocompleteCandidateUsefulnessValidationTest, JudgesOneFinishedAnswer) {
    using AutocompleteCandidateUsefulnessValidation::candidateRejectionReason;
    EXPECT_EQ(candidateRejectionReason(" world", "Say: hello", "hello", std::nullopt), std::nullopt);
    EXPECT_EQ(candidateRejectionReason(" ,", "Say: hello", "hello", std::nullopt), "incoherentBoundaryArtifact");
    EXPECT_EQ(candidateRejectionReason("a\nb", "p", "d", std::nullopt), "noUsableInlineContinuation");
    // Judged as complete: a partial final copy is not a loop.
    EXPECT_EQ(candidateRejectionReason(repeated("abc", 7) + "ab", "p", "d", std::nullopt), std::nullopt);
    EXPECT_EQ(candidateRejectionReason(repeated("abc", 8), "p", "d",
                                       testing::distributionFacts({"abc"}, InferenceGenerationTermination::stopToken)),
              "repetitiveOutput");
}

}  // namespace
}  // namespace corvaline
