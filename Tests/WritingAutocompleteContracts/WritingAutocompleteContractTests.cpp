#include <gtest/gtest.h>

#include <string>

#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

const std::string composed = "Caf\u00e9";
const std::string decomposed = "Cafe\u0301";

WritingAutocompleteContract::Components components() {
    return {.surfaceID = "slack:" + composed,
            .revisionId = 7,
            .surroundingContextObservationRevision = 2,
            .promptPrefix = "User: " + composed + "\n\nAssistant: ",
            .promptContextFrameID = "frame-" + composed,
            .promptCapacityFallback = WritingPromptCapacityFallback{.serializedPromptPrefix = "", .requiresNonemptyPromptUserDraft = true},
            .promptProjectionConstraints = WritingPromptProjectionConstraints::unrestricted,
            .promptUserDraft = "Sure",
            .userDraft = "Sure"};
}

TEST(WritingAutocompleteContract, PromptIsPrefixFollowedByUserText) {
    const WritingAutocompleteContract contract(components());
    EXPECT_EQ(contract.prompt(), "User: " + composed + "\n\nAssistant: Sure");
    EXPECT_EQ(contract.prompt("Later"), "User: " + composed + "\n\nAssistant: Later");
    EXPECT_EQ(contract.prompt(""), contract.promptPrefix());
}

TEST(WritingAutocompleteContract, PromptPrefixMatchesOnlyTheSameBytes) {
    const WritingAutocompleteContract contract(components());
    EXPECT_TRUE(contract.promptPrefixMatchesExactly("User: " + composed + "\n\nAssistant: "));
    EXPECT_FALSE(contract.promptPrefixMatchesExactly("User: " + decomposed + "\n\nAssistant: "));
    EXPECT_FALSE(contract.promptPrefixMatchesExactly("User: " + composed + "\n\nAssistant:"));
}

// Identifiers are equal under canonical equivalence; prompt texts and drafts only
// when their bytes are.
TEST(WritingAutocompleteContract, EqualityIsCanonicalForIdentifiersAndByteExactForText) {
    const WritingAutocompleteContract contract(components());

    auto sameIdentifiers = components();
    sameIdentifiers.surfaceID = "slack:" + decomposed;
    sameIdentifiers.promptContextFrameID = "frame-" + decomposed;
    EXPECT_EQ(contract, WritingAutocompleteContract(sameIdentifiers));

    struct Change {
        const char* label;
        void (*apply)(WritingAutocompleteContract::Components&);
    };
    const Change changes[] = {
        {"prefix", [](auto& c) { c.promptPrefix = "User: " + decomposed + "\n\nAssistant: "; }},
        {"prompt user draft", [](auto& c) { c.promptUserDraft = "Sure" + decomposed; }},
        {"user draft", [](auto& c) { c.userDraft = decomposed; }},
        {"frame absent", [](auto& c) { c.promptContextFrameID.reset(); }},
        {"revision", [](auto& c) { c.revisionId = 8; }},
        {"observation revision", [](auto& c) { c.surroundingContextObservationRevision.reset(); }},
        {"fallback", [](auto& c) { c.promptCapacityFallback.reset(); }},
        {"constraints", [](auto& c) { c.promptProjectionConstraints.invalidatesOnNewline = true; }},
    };
    auto composedDrafts = components();
    composedDrafts.promptUserDraft = "Sure" + composed;
    composedDrafts.userDraft = composed;
    const WritingAutocompleteContract withComposedDrafts(composedDrafts);
    for (const auto& change : changes) {
        SCOPED_TRACE(change.label);
        auto changed = composedDrafts;
        change.apply(changed);
        EXPECT_NE(withComposedDrafts, WritingAutocompleteContract(changed));
    }
}

TEST(WritingPromptCapacityFallback, SerializedPrompt) {
    const WritingPromptCapacityFallback needsUserText{.serializedPromptPrefix = "", .requiresNonemptyPromptUserDraft = true};
    EXPECT_EQ(needsUserText.serializedPrompt("", " and more"), std::nullopt);
    EXPECT_EQ(needsUserText.serializedPrompt("Thanks", " a lot"), "Thanks a lot");

    const WritingPromptCapacityFallback always{.serializedPromptPrefix = "", .requiresNonemptyPromptUserDraft = false};
    EXPECT_EQ(always.serializedPrompt("", "continuation"), "continuation");
    const WritingPromptCapacityFallback withPrefix{.serializedPromptPrefix = "Note:\n"};
    EXPECT_EQ(withPrefix.serializedPrompt("a", "b"), "Note:\nab");

    EXPECT_NE((WritingPromptCapacityFallback{.serializedPromptPrefix = composed}),
              (WritingPromptCapacityFallback{.serializedPromptPrefix = decomposed}));
}

}  // namespace
}  // namespace corvaline
