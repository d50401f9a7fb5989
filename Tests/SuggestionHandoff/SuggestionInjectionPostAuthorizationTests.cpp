#include "SuggestionHandoff/SuggestionInjectionPostAuthorization.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Authorization = SuggestionInjectionPostAuthorization;
using Destination = SuggestionKeyboardEventPostDestination;

struct Gate {
    bool current = true;
    bool destinationValid = true;
    int destinationChecks = 0;
    int leasesGranted = 0;

    std::shared_ptr<const Authorization> authorization() {
        return std::make_shared<const Authorization>(
            Destination::processIdentifier(4242),
            [this](const Authorization::PostingStep& step) { return current && step(); },
            [this] {
                ++destinationChecks;
                return destinationValid;
            },
            [this]() -> std::optional<SuggestionProtectedPasteboardLease> {
                if (!current) {
                    return std::nullopt;
                }
                ++leasesGranted;
                return SuggestionProtectedPasteboardLease{.isCurrentHandler = [this] { return current; },
                                                          .finishHandler = [] {}};
            });
    }
};

TEST(SuggestionInjectionPostAuthorization, RefusalRunsNeitherTheCheckNorTheStep) {
    Gate gate;
    const auto authorization = gate.authorization();
    int steps = 0;
    std::optional<Destination> postedTo;
    const auto step = [&](const Destination& destination) {
        ++steps;
        postedTo = destination;
        return true;
    };

    EXPECT_TRUE(authorization->postKeyboardEvent(step));
    EXPECT_EQ(postedTo, Destination::processIdentifier(4242));
    EXPECT_EQ(gate.destinationChecks, 1);

    gate.destinationValid = false;
    EXPECT_FALSE(authorization->postKeyboardEvent(step));
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(gate.destinationChecks, 2);
    EXPECT_FALSE(authorization->canDispatchKeyboardEvent());

    gate.destinationValid = true;
    gate.current = false;
    EXPECT_FALSE(authorization->postKeyboardEvent(step));
    EXPECT_FALSE(authorization->post([&] { return ++steps > 0; }));
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(gate.destinationChecks, 3);  // two posts and canDispatchKeyboardEvent
    EXPECT_EQ(authorization->beginProtectedPasteboardLease(), std::nullopt);
}

TEST(SuggestionInjectionPostAuthorization, StepResultIsPassedThrough) {
    Gate gate;
    const auto authorization = gate.authorization();
    EXPECT_FALSE(authorization->post([] { return false; }));
    EXPECT_TRUE(authorization->post([] { return true; }));
    EXPECT_FALSE(authorization->postKeyboardEvent([](const Destination&) { return false; }));
}

TEST(SuggestionInjectionPostAuthorization, LeaseFollowsTheGate) {
    Gate gate;
    const auto lease = gate.authorization()->beginProtectedPasteboardLease();
    ASSERT_TRUE(lease);
    EXPECT_TRUE(lease->isCurrent());
    gate.current = false;
    EXPECT_FALSE(lease->isCurrent());
}

TEST(SuggestionInjectionPostAuthorization, MissingClosuresRefuse) {
    const Authorization authorization(Destination::processIdentifier(1), nullptr, nullptr, nullptr);
    int steps = 0;
    EXPECT_FALSE(authorization.post([&] { return ++steps > 0; }));
    EXPECT_FALSE(authorization.canDispatchKeyboardEvent());
    EXPECT_EQ(authorization.beginProtectedPasteboardLease(), std::nullopt);
    EXPECT_EQ(steps, 0);

    const Authorization noCheck(
        Destination::processIdentifier(1),
        [](const Authorization::PostingStep& step) { return step(); }, nullptr, nullptr);
    EXPECT_FALSE(noCheck.postKeyboardEvent([&](const Destination&) { return ++steps > 0; }));
    EXPECT_EQ(steps, 0);
    EXPECT_FALSE(SuggestionProtectedPasteboardLease{}.isCurrent());
}

TEST(SuggestionInjectionPostAuthorization, UnrestrictedForms) {
    const auto& unrestricted = Authorization::unrestricted();
    EXPECT_EQ(unrestricted, Authorization::unrestricted());
    EXPECT_EQ(unrestricted->keyboardEventPostDestination(), Destination::sessionEventTap());
    EXPECT_TRUE(unrestricted->canDispatchKeyboardEvent());
    EXPECT_TRUE(unrestricted->post([] { return true; }));
    EXPECT_FALSE(unrestricted->post([] { return false; }));
    const auto lease = unrestricted->beginProtectedPasteboardLease();
    ASSERT_TRUE(lease);
    EXPECT_TRUE(lease->isCurrent());
    lease->finish();

    // Only currentness is checked: every destination validates, the lease is unrestricted.
    bool current = true;
    const auto currentOnly = Authorization::withUncheckedDestinationAndPasteboard(
        Destination::processIdentifier(7), [&](const Authorization::PostingStep& step) { return current && step(); });
    EXPECT_TRUE(currentOnly->canDispatchKeyboardEvent());
    EXPECT_TRUE(currentOnly->beginProtectedPasteboardLease()->isCurrent());
    EXPECT_TRUE(currentOnly->postKeyboardEvent([](const Destination& d) { return d == Destination::processIdentifier(7); }));
    current = false;
    EXPECT_FALSE(currentOnly->postKeyboardEvent([](const Destination&) { return true; }));
}

TEST(SuggestionKeyboardEventPostDestination, Equality) {
    EXPECT_EQ(Destination::processIdentifier(3), Destination::processIdentifier(3));
    EXPECT_NE(Destination::processIdentifier(3), Destination::processIdentifier(4));
    EXPECT_NE(Destination::processIdentifier(0), Destination::sessionEventTap());
}

}  // namespace
}  // namespace corvaline
