#include <gtest/gtest.h>

#include <string>

#include "ProductAdapters/ProductContextEvidenceResolver.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Resolver = ProductContextEvidenceResolver<std::string>;
using Evidence = SurfaceContextEvidence<std::string>;

SurfaceContextReadProof proof(std::optional<std::string> identity) {
    if (!identity) return {};
    return {.continuityProof = SurfaceContextContinuityProof{*identity}};
}

std::optional<SurfaceContextContinuityProof> continuity(std::string identity) {
    return SurfaceContextContinuityProof{std::move(identity)};
}

TEST(ProductContextEvidenceResolverTest, ScopesAreNamespacedAndNumberedFromOne) {
    Resolver resolver("slack");
    const std::string& ns = resolver.identityNamespace();
    EXPECT_EQ(ns.size(), 36u);
    EXPECT_EQ(ns.find_first_not_of("0123456789abcdef-"), std::string::npos);
    EXPECT_EQ(ns[14], '4');
    EXPECT_EQ(resolver.freshFrameScopeID("S"), "product-context:slack:S:" + ns + ":1");
    EXPECT_EQ(resolver.freshFrameScopeID("S"), "product-context:slack:S:" + ns + ":2");
    EXPECT_EQ(resolver.resolve("S", Evidence::notRead()).frameScopeID, "product-context:slack:S:" + ns + ":3");
    EXPECT_NE(Resolver("slack").identityNamespace(), ns);
}

TEST(ProductContextEvidenceResolverTest, ProvenReadsOfOneConversationKeepTheScope) {
    Resolver resolver("teams");
    const auto first = resolver.resolve("S", Evidence::proven("one", proof("thread-1")));
    const auto second = resolver.resolve("S", Evidence::proven("one two", proof("thread-1")));
    EXPECT_EQ(second, (ProductContextEvidenceResolution<std::string>{"one two", first.frameScopeID}));
    // Without any proof, both absent still counts as the same.
    Resolver unproven("teams");
    const auto a = unproven.resolve("S", Evidence::proven("a", proof(std::nullopt)));
    EXPECT_EQ(unproven.resolve("S", Evidence::partial("b", proof(std::nullopt),
                                                      SurfaceContextOmission::leadingFactsOutsideReadCapacity))
                  .frameScopeID,
              a.frameScopeID);
    EXPECT_NE(unproven.resolve("S", Evidence::provenEmpty(proof("x"))).frameScopeID, a.frameScopeID);
}

TEST(ProductContextEvidenceResolverTest, UnreadReadsReuseTheLastProvenValueOnlyWhileTheProofAgrees) {
    Resolver resolver("messages");
    const auto proven = resolver.resolve("S", Evidence::proven("hello", proof("c1")));
    const auto unavailable = resolver.resolve(
        "S", Evidence::unavailable({.reason = SurfaceContextUnavailableReason::readFailed, .continuityProof = continuity("c1")}));
    EXPECT_EQ(unavailable, proven);
    EXPECT_EQ(resolver.resolve("S", Evidence::notRead(continuity("c1"))), proven);

    // Unread without a proof: a new scope, no value, and the cache is gone.
    const auto cleared = resolver.resolve("S", Evidence::notRead());
    EXPECT_EQ(cleared.value, std::nullopt);
    EXPECT_NE(cleared.frameScopeID, proven.frameScopeID);
    EXPECT_FALSE(resolver.cachedFrame());
    const auto again = resolver.resolve("S", Evidence::notRead(continuity("c1")));
    EXPECT_EQ(again.value, std::nullopt);
    EXPECT_NE(again.frameScopeID, cleared.frameScopeID);
    EXPECT_NE(again.frameScopeID, proven.frameScopeID);

    // That unproven read is cached without a value: a second one keeps its scope, still no value.
    EXPECT_EQ(resolver.resolve("S", Evidence::notRead(continuity("c1"))), again);
    // Another proof is another conversation.
    EXPECT_NE(resolver.resolve("S", Evidence::notRead(continuity("c2"))).frameScopeID, again.frameScopeID);
}

TEST(ProductContextEvidenceResolverTest, AnotherSurfaceReplacesTheFrame) {
    Resolver resolver("whatsapp");
    const auto evidence = Evidence::proven("same", proof("p"));
    const auto a1 = resolver.resolve("A", evidence);
    const auto b = resolver.resolve("B", evidence);
    const auto a2 = resolver.resolve("A", evidence);
    EXPECT_NE(a1.frameScopeID, b.frameScopeID);
    EXPECT_NE(a2.frameScopeID, a1.frameScopeID);
    EXPECT_NE(a2.frameScopeID, b.frameScopeID);
    EXPECT_TRUE(a1.frameScopeID.ends_with(":1"));
    EXPECT_TRUE(b.frameScopeID.ends_with(":2"));
    EXPECT_TRUE(a2.frameScopeID.ends_with(":3"));
    // An unavailable read of another surface with the cached proof does not borrow its value.
    const auto other = resolver.resolve(
        "B", Evidence::unavailable({.reason = SurfaceContextUnavailableReason::sourceMissing, .continuityProof = continuity("p")}));
    EXPECT_EQ(other.value, std::nullopt);
}

}  // namespace
}  // namespace corvaline
