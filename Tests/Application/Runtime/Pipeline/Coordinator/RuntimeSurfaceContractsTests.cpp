// A full read as the runtime carries it: the app's product read behind its interface. Only the
// app's own type opens it, equality still sees the contract, and the read names its surface.

#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Application/Runtime/Pipeline/Coordinator/RuntimeSurfaceContractsReadResult.h"

#include <gtest/gtest.h>

#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// One app's contract names its surface; the other's does not.
struct NamedContract {
    std::string surfaceID;
    uint64_t revisionId = 0;
    std::string draft;
    bool operator==(const NamedContract&) const = default;
};
struct PlainContract {
    std::string draft;
    bool operator==(const PlainContract&) const = default;
};

SuggestionSurfaceState surface(std::string surfaceID, uint64_t revisionId) {
    return {.surfaceID = std::move(surfaceID),
            .revisionId = revisionId,
            .surroundingContextObservationRevision = std::nullopt,
            .draft = "Hi",
            .placementReadiness = SuggestionPlacementReadiness::retryableUnavailable(),
            .canInject = true,
            .proofKind = SuggestionSurfaceProofKind::live,
            .projectionBaseDraft = std::nullopt};
}

RuntimeSurfaceContracts named(std::string draft, uint64_t revisionId = 4) {
    return runtimeSurfaceContracts(
        SurfaceContracts<NamedContract>{.product = {.surfaceID = "app:compose", .revisionId = revisionId, .draft = std::move(draft)},
                                        .suggestionSurface = surface("engine:compose", 9)},
        +[](const NamedContract& product, const SuggestionSurfaceState& engine) {
            return RuntimeProductRead::Fields{{"product.draftLength", std::to_string(product.draft.size())},
                                              {"surface.surfaceID", engine.surfaceID}};
        });
}

RuntimeSurfaceContracts plain(std::string draft) {
    return runtimeSurfaceContracts(
        SurfaceContracts<PlainContract>{.product = {.draft = std::move(draft)}, .suggestionSurface = surface("engine:compose", 9)});
}

TEST(RuntimeSurfaceContracts, OnlyTheAppsOwnTypeOpensItsRead) {
    const RuntimeSurfaceContracts contracts = named("Hello");
    ASSERT_NE(contracts.product->as<NamedContract>(), nullptr);
    EXPECT_EQ(contracts.product->as<NamedContract>()->draft, "Hello");
    EXPECT_EQ(productContract<NamedContract>(contracts).draft, "Hello");
    EXPECT_EQ(contracts.product->as<PlainContract>(), nullptr);
    EXPECT_EQ(plain("Hello").product->as<NamedContract>(), nullptr);
}

TEST(RuntimeSurfaceContracts, EqualityComparesTheContractAndTheSurface) {
    EXPECT_EQ(named("Hello"), named("Hello"));
    EXPECT_NE(named("Hello"), named("Hello!"));
    EXPECT_NE(named("Hello", 4), named("Hello", 5));
    // The same fields in another app's contract are another read.
    EXPECT_NE(named("Hello"), plain("Hello"));
    RuntimeSurfaceContracts moved = named("Hello");
    moved.suggestionSurface.revisionId = 10;
    EXPECT_NE(moved, named("Hello"));
    EXPECT_EQ(RuntimeSurfaceContractsReadResult::available(named("Hello")),
              RuntimeSurfaceContractsReadResult::available(named("Hello")));
}

TEST(RuntimeSurfaceContracts, TheReadNamesItsSurfaceAndBuildsItsFields) {
    const RuntimeSurfaceContracts withNames = named("Hello");
    EXPECT_EQ(withNames.product->surfaceID(), "app:compose");
    EXPECT_EQ(withNames.product->revisionId(), 4u);
    EXPECT_EQ(withNames.product->diagnosticFields(withNames.suggestionSurface),
              (RuntimeProductRead::Fields{{"product.draftLength", "5"}, {"surface.surfaceID", "engine:compose"}}));

    // A contract that names no surface takes the engine's, and has no fields of its own.
    const RuntimeSurfaceContracts without = plain("Hello");
    EXPECT_EQ(without.product->surfaceID(), "engine:compose");
    EXPECT_EQ(without.product->revisionId(), 9u);
    EXPECT_TRUE(without.product->diagnosticFields(without.suggestionSurface).empty());
}

// An app's diagnostics in the shape the apps' own have.
struct PlainDiagnostics {
    static RuntimeProductRead::Fields productFields(const PlainContract& product) {
        return {{"product.draft", product.draft}, {"surfaceID", "product's own"}};
    }
};

TEST(RuntimeSurfaceContracts, ProductThenSurfaceFieldsKeepTheProductsOnASharedKey) {
    const SuggestionSurfaceState engine = surface("engine:compose", 9);
    const RuntimeProductRead::Fields fields =
        productThenSurfaceFields<PlainDiagnostics, PlainContract>(PlainContract{.draft = "Hello"}, engine);
    EXPECT_EQ(fields.at("product.draft"), "Hello");
    EXPECT_EQ(fields.at("surfaceID"), "product's own");
    EXPECT_EQ(fields.at("revisionId"), "9");
    EXPECT_EQ(fields.at("draftLength"), "2");

    // Carried by a read as its fields.
    const RuntimeSurfaceContracts contracts = runtimeSurfaceContracts(
        SurfaceContracts<PlainContract>{.product = {.draft = "Hello"}, .suggestionSurface = engine},
        &productThenSurfaceFields<PlainDiagnostics, PlainContract>);
    EXPECT_EQ(contracts.product->diagnosticFields(contracts.suggestionSurface), fields);
}

}  // namespace
}  // namespace corvaline
