#include "SurfaceAdapters/Candidates/SurfaceCandidateLeasePolicies.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Candidates/ValidatedAXSurfaceCandidateLease.h"

#include "Accessibility/LiveAXReader.h"

#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

struct FieldCandidate {
    AXUIElement element;
    std::string placeholder;
};

using Lease = ValidatedAXSurfaceCandidateLease<std::string, std::string>;

class SurfaceCandidateLeaseTest : public testing::SurfaceAdapterTest {
protected:
    SurfaceCandidateLeaseTest() : pid(desktop.launch(testing::accessibilityFixture("Common/compose-field.json"))) {}

    AXUIElement element(std::string_view id) const { return desktop.accessibility()->element(pid, id); }
    AXUIElement root() const { return AXUIElement::application(pid); }

    Lease::FocusMatches focusMatches() const {
        return [this](const AXUIElement& field) { return reader.boolAttribute("AXFocused", field, 0.02f) == true; };
    }
    Lease::RenewCandidate<FieldCandidate> renew() const {
        return [this](const AXUIElement& field) -> std::optional<FieldCandidate> {
            ++renewals;
            return FieldCandidate{field, placeholder};
        };
    }
    static Lease::SemanticIdentityOf<FieldCandidate> identity() {
        return [](const FieldCandidate& candidate) -> std::optional<std::string> {
            if (candidate.placeholder.empty()) return std::nullopt;
            return "textarea:" + candidate.placeholder;
        };
    }

    bool commit(const std::string& fingerprint, std::string_view id = "composer") {
        const FieldCandidate candidate{element(id), placeholder};
        return lease->validateAndCommit<FieldCandidate>(candidate, root(), reader, 0.02f, 0.05f, element("window"),
                                                        element(id), renew(), identity(),
                                                        [&] { return std::optional<std::string>(fingerprint); });
    }

    std::optional<FieldCandidate> retained() {
        return lease->candidate<FieldCandidate>(root(), reader, 0.02f, 0.05f, focusMatches(), renew(), identity());
    }

    SurfaceCandidateLeaseValidationSnapshot snapshot() const { return lease->validationSnapshot(); }

    int32_t pid;
    LiveAXReader reader;
    std::string placeholder = "Message #general";
    mutable int renewals = 0;
    std::shared_ptr<Lease> lease = Lease::make();
};

TEST_F(SurfaceCandidateLeaseTest, CountsGenerationsByFingerprintAndInvalidation) {
    EXPECT_EQ(snapshot(), (SurfaceCandidateLeaseValidationSnapshot{0, std::nullopt}));
    ASSERT_TRUE(commit("Hello"));
    EXPECT_EQ(snapshot(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));
    ASSERT_TRUE(commit("Hello"));
    EXPECT_EQ(snapshot(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));
    ASSERT_TRUE(commit("Hello there"));
    EXPECT_EQ(snapshot(), (SurfaceCandidateLeaseValidationSnapshot{2, 2}));
    EXPECT_EQ(lease->lease()->surfaceFingerprint, "Hello there");
    EXPECT_EQ(lease->lease()->processIdentifier, pid);

    lease->invalidate();
    EXPECT_EQ(snapshot(), (SurfaceCandidateLeaseValidationSnapshot{3, std::nullopt}));
    lease->invalidate();
    EXPECT_EQ(snapshot(), (SurfaceCandidateLeaseValidationSnapshot{3, std::nullopt}));
    // After an invalidation the next commit is a new generation even with the old fingerprint.
    ASSERT_TRUE(commit("Hello there"));
    EXPECT_EQ(snapshot(), (SurfaceCandidateLeaseValidationSnapshot{4, 4}));
}

TEST_F(SurfaceCandidateLeaseTest, ARevalidatingCandidateMakesOnlyItsValidationReads) {
    ASSERT_TRUE(commit("Hello"));
    desktop.accessibility()->clearRequests();
    renewals = 0;
    const auto candidate = retained();
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->element, element("composer"));
    EXPECT_EQ(renewals, 1);
    const auto requests = desktop.accessibility()->requests();
    std::vector<std::pair<std::string, std::string>> asked;
    for (const auto& request : requests) asked.emplace_back(request.elementId, request.attribute);
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{
                         {"application", "AXFocusedWindow"}, {"composer", "AXWindow"}, {"composer", "AXFocused"}}));
    EXPECT_EQ(snapshot(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));
}

TEST_F(SurfaceCandidateLeaseTest, DropsTheLeaseWhenTheFieldCanNoLongerBeProvenTheSame) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"focus lost inside the still focused window",
         [this] {
             desktop.accessibility()->setAttribute(pid, "composer", "AXFocused", ax::Answer::of(ax::Value::boolean(false)));
         }},
        {"another window focused",
         [this] {
             desktop.accessibility()->setAttribute(pid, "application", "AXFocusedWindow",
                                                   ax::Answer::of(ax::Value::element(element("other-window"))));
         }},
        {"the field moved to another window",
         [this] {
             desktop.accessibility()->setAttribute(pid, "composer", "AXWindow",
                                                   ax::Answer::of(ax::Value::element(element("other-window"))));
         }},
        {"another semantic identity", [this] { placeholder = "Reply in thread"; }},
        {"no semantic identity", [this] { placeholder.clear(); }},
        {"the application ended", [this] { desktop.terminate(pid); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.reset();
        pid = desktop.launch(testing::accessibilityFixture("Common/compose-field.json"));
        placeholder = "Message #general";
        lease = Lease::make();
        ASSERT_TRUE(commit("Hello"));
        c.change();
        EXPECT_FALSE(retained());
        EXPECT_EQ(snapshot(), (SurfaceCandidateLeaseValidationSnapshot{2, std::nullopt}));
    }
}

TEST_F(SurfaceCandidateLeaseTest, RefusesToCommitACandidateThatChangedAroundTheRead) {
    ASSERT_TRUE(commit("Hello"));
    // Another field than the one leased: the held lease goes before the read.
    ASSERT_TRUE(commit("", "search"));
    EXPECT_EQ(snapshot(), (SurfaceCandidateLeaseValidationSnapshot{3, 3}));
    EXPECT_EQ(lease->lease()->element, element("search"));

    // The window changed while reading: nothing committed, the lease dropped.
    const FieldCandidate candidate{element("search"), placeholder};
    const bool committed = lease->validateAndCommit<FieldCandidate>(
        candidate, root(), reader, 0.02f, 0.05f, element("window"), element("search"), renew(), identity(), [&] {
            desktop.accessibility()->setAttribute(pid, "application", "AXFocusedWindow",
                                                  ax::Answer::of(ax::Value::element(element("other-window"))));
            return std::optional<std::string>("changed");
        });
    EXPECT_FALSE(committed);
    EXPECT_EQ(snapshot(), (SurfaceCandidateLeaseValidationSnapshot{4, std::nullopt}));

    // A failed read commits nothing and keeps nothing.
    EXPECT_FALSE(lease->validateAndCommit<FieldCandidate>(candidate, root(), reader, 0.02f, 0.05f, element("window"),
                                                          element("search"), renew(), identity(),
                                                          [] { return std::optional<std::string>(); }));
    EXPECT_FALSE(lease->lease());
}

TEST(SurfaceCandidateLeasePolicyTest, GenerationsWrapToOneAndTheTerminalPolicyStopsEarly) {
    EXPECT_EQ(SurfaceCandidateLeaseFingerprintCommitPolicy::generation<int>(7, 3, 3), 7u);
    EXPECT_EQ(SurfaceCandidateLeaseFingerprintCommitPolicy::generation<int>(7, 3, 4), 8u);
    EXPECT_EQ(SurfaceCandidateLeaseFingerprintCommitPolicy::generation<int>(0, std::nullopt, 4), 1u);
    EXPECT_EQ(SurfaceCandidateLeaseFingerprintCommitPolicy::generation<int>(UINT64_MAX, std::nullopt, 4), 1u);
    EXPECT_TRUE(SurfaceCandidateLeaseFingerprintCommitPolicy::isCurrent(std::string("a"), std::string("a")));
    EXPECT_FALSE(SurfaceCandidateLeaseFingerprintCommitPolicy::isCurrent(std::string("a"), std::string("b")));

    struct Case {
        const char* name;
        std::optional<int> prepared;
        std::optional<int> snapshot;
        bool validates;
        std::optional<int> result;
        int captures;
        int assemblies;
    };
    const Case cases[] = {
        {"all steps", 2, 3, true, 5, 1, 1},
        {"validation fails: nothing assembled", 2, 3, false, std::nullopt, 1, 0},
        {"no snapshot", 2, std::nullopt, true, std::nullopt, 1, 0},
        {"nothing prepared: no snapshot taken", std::nullopt, 3, true, std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int captures = 0;
        int assemblies = 0;
        const auto result = SurfaceCandidateLeaseTerminalSnapshotPolicy::execute<int, int, int>(
            [&] { return c.prepared; },
            [&](const int&) {
                ++captures;
                return c.snapshot;
            },
            [&](const int&) { return c.validates; },
            [&](const int& prepared, const int& snapshot) {
                ++assemblies;
                return prepared + snapshot;
            });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(captures, c.captures);
        EXPECT_EQ(assemblies, c.assemblies);
    }
}

TEST(SurfaceContractsTest, EqualOnlyWhenBothHalvesAre) {
    struct Product {
        std::string draft;
        bool operator==(const Product&) const = default;
    };
    SuggestionSurfaceState surface;
    surface.surfaceID = "slack:C1";
    surface.revisionId = 1;
    surface.draft = "Hi";
    const SurfaceContracts<Product> first{.product = {"Hi"}, .suggestionSurface = surface};
    surface.revisionId = 2;
    const SurfaceContracts<Product> second{.product = {"Hi"}, .suggestionSurface = surface};
    EXPECT_NE(first, second);
    EXPECT_EQ(first, first);
}

}  // namespace
}  // namespace corvaline
