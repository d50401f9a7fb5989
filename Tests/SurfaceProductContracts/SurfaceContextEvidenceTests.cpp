#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SurfaceProductContracts/ContextTextBlock.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Evidence = SurfaceContextEvidence<std::vector<std::string>>;

const SurfaceContextContinuityProof thread{"thread-7"};
const SurfaceContextReadProof readOfThread{thread};

struct ReadStateCase {
    const char* label;
    Evidence evidence;
    bool hasValue;
    bool establishesContents;
    std::optional<SurfaceContextContinuityProof> continuityProof;
};

TEST(SurfaceContextEvidence, ReadStateValueAndContinuityOfEveryCase) {
    const std::vector<ReadStateCase> cases = {
        {"notRead without proof", Evidence::notRead(), false, false, std::nullopt},
        {"notRead with proof", Evidence::notRead(thread), false, false, thread},
        {"provenEmpty", Evidence::provenEmpty(readOfThread), false, true, thread},
        {"proven", Evidence::proven({"hi"}, readOfThread), true, true, thread},
        {"partial", Evidence::partial({"hi"}, {}, SurfaceContextOmission::leadingFactsOutsideReadCapacity), true, true,
         std::nullopt},
        {"unavailable with proof",
         Evidence::unavailable({.reason = SurfaceContextUnavailableReason::readFailed, .continuityProof = thread}), false,
         false, thread},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        const SurfaceContextReadState state = testCase.evidence.readState();
        EXPECT_EQ(testCase.evidence.provenValue().has_value(), testCase.hasValue);
        EXPECT_EQ(state.establishesContextContents(), testCase.establishesContents);
        EXPECT_EQ(state.continuityProof(), testCase.continuityProof);
    }
}

TEST(SurfaceContextEvidence, ReadStateKeepsOmissionAndUnavailability) {
    const auto partial = Evidence::partial({"a"}, readOfThread, SurfaceContextOmission::factsOmittedFromOtherwiseProvenContext);
    EXPECT_EQ(partial.readState(),
              SurfaceContextReadState::partial(readOfThread, SurfaceContextOmission::factsOmittedFromOtherwiseProvenContext));
    const SurfaceContextUnavailability missing{.reason = SurfaceContextUnavailableReason::sourceMissing};
    EXPECT_EQ(Evidence::unavailable(missing).readState(), SurfaceContextReadState::unavailable(missing));
}

TEST(SurfaceContextEvidence, MapTransformsOnlyTheCasesThatHoldAValue) {
    int calls = 0;
    const auto count = [&](const std::vector<std::string>& messages) {
        ++calls;
        return static_cast<int>(messages.size());
    };

    const auto partial =
        Evidence::partial({"a", "b"}, readOfThread, SurfaceContextOmission::leadingFactsOutsideReadCapacity).map(count);
    EXPECT_EQ(partial, SurfaceContextEvidence<int>::partial(2, readOfThread,
                                                            SurfaceContextOmission::leadingFactsOutsideReadCapacity));
    EXPECT_EQ(calls, 1);

    EXPECT_EQ(Evidence::notRead(thread).map(count), SurfaceContextEvidence<int>::notRead(thread));
    EXPECT_EQ(Evidence::provenEmpty(readOfThread).map(count), SurfaceContextEvidence<int>::provenEmpty(readOfThread));
    const SurfaceContextUnavailability unsupported{.reason = SurfaceContextUnavailableReason::unsupportedStructure};
    EXPECT_EQ(Evidence::unavailable(unsupported).map(count), SurfaceContextEvidence<int>::unavailable(unsupported));
    EXPECT_EQ(calls, 1);

    EXPECT_EQ(partial.provenValue(), 2);
    // The value taken from a temporary evidence is the reader's own.
    const std::optional<int> mappedValue = Evidence::proven({"a", "b", "c"}, {}).map(count).provenValue();
    EXPECT_EQ(mappedValue, 3);
}

TEST(SurfaceContextEvidence, ProvenEmptyDiffersFromProvenEmptyValue) {
    EXPECT_NE(Evidence::provenEmpty(readOfThread), Evidence::proven({}, readOfThread));
    EXPECT_NE(Evidence::notRead(), Evidence::provenEmpty({}));
}

// Continuity proofs identify a source by its exact bytes; the texts read from the
// apps compare as strings, under canonical equivalence.
TEST(SurfaceContextEvidence, ContinuityProofsAreByteExactWhileContextTextIsCanonical) {
    const std::string composed = "Ren\u00e9";
    const std::string decomposed = "Rene\u0301";

    EXPECT_NE(SurfaceContextContinuityProof{composed}, SurfaceContextContinuityProof{decomposed});
    EXPECT_NE(Evidence::notRead(SurfaceContextContinuityProof{composed}),
              Evidence::notRead(SurfaceContextContinuityProof{decomposed}));

    const ContextTextBlock block{.text = "Merci " + composed, .speakerLabel = composed, .proximityRank = 1};
    ContextTextBlock sameBlock{.text = "Merci " + decomposed, .speakerLabel = decomposed, .proximityRank = 1};
    EXPECT_EQ(block, sameBlock);
    EXPECT_EQ(SurfaceContextEvidence<std::vector<ContextTextBlock>>::proven({block}, readOfThread),
              SurfaceContextEvidence<std::vector<ContextTextBlock>>::proven({sameBlock}, readOfThread));

    sameBlock.displayText = "";
    EXPECT_NE(block, sameBlock);
    sameBlock.displayText.reset();
    sameBlock.proximityRank = 2;
    EXPECT_NE(block, sameBlock);
}

}  // namespace
}  // namespace corvaline
