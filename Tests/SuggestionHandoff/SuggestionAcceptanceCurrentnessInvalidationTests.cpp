#include "SuggestionHandoff/SuggestionAcceptanceCurrentnessInvalidation.h"
#include "Tests/Main/SpinWait.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Token = SuggestionAcceptanceCurrentnessInvalidation;
using testing::spinUntil;

TEST(SuggestionAcceptanceCurrentnessInvalidation, TripsOnceAndCallsEachObserverOnce) {
    Token token;
    int first = 0;
    int second = 0;
    int removed = 0;
    const auto a = token.observe([&] { ++first; });
    const auto b = token.observe([&] { ++second; });
    const auto c = token.observe([&] { ++removed; });
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->id, 1u);
    EXPECT_EQ(b->id, 2u);
    token.removeObservation(*c);
    token.removeObservation(*c);
    token.removeObservation(Token::Observation{99});

    EXPECT_FALSE(token.isInvalidated());
    token.invalidate();
    token.invalidate();
    EXPECT_TRUE(token.isInvalidated());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(removed, 0);
    token.removeObservation(*a);  // already fired: nothing happens
}

TEST(SuggestionAcceptanceCurrentnessInvalidation, TrippedTokenRefusesObservers) {
    Token token;
    token.invalidate();
    bool called = false;
    EXPECT_EQ(token.observe([&] { called = true; }), std::nullopt);
    token.invalidate();
    EXPECT_FALSE(called);
}

TEST(SuggestionAcceptanceCurrentnessInvalidation, ObserversMayReenterTheToken) {
    Token token;
    std::optional<Token::Observation> self;
    bool sawInvalidated = false;
    std::optional<Token::Observation> lateObservation{Token::Observation{0}};
    self = token.observe([&] {
        sawInvalidated = token.isInvalidated();
        token.removeObservation(*self);
        lateObservation = token.observe([] {});
        token.invalidate();
    });
    token.invalidate();
    EXPECT_TRUE(sawInvalidated);
    EXPECT_EQ(lateObservation, std::nullopt);
}

TEST(SuggestionAcceptanceCurrentnessInvalidation, InvalidatedFromAnotherThreadWhileObserved) {
    // Observers register and withdraw on this thread while another thread trips
    // the token; each observer that was still registered fires exactly once,
    // on the tripping thread, and may call back into the token there.
    for (int round = 0; round < 50; ++round) {
        auto token = std::make_shared<Token>();
        constexpr int observerCount = 64;
        std::vector<std::atomic<int>> calls(observerCount);
        std::vector<std::optional<Token::Observation>> observations(observerCount);
        std::atomic<bool> reentrantSawTrip{false};
        const auto mainThread = std::this_thread::get_id();
        std::atomic<bool> calledOnMainThread{false};

        std::atomic<bool> go{false};
        std::thread tripper([&] {
            if (spinUntil([&] { return go.load(); }, "the observers are being added")) token->invalidate();
        });
        for (int index = 0; index < observerCount; ++index) {
            if (index == observerCount / 4) {
                go.store(true);
            }
            observations[index] = token->observe([&, index] {
                if (std::this_thread::get_id() == mainThread) {
                    calledOnMainThread = true;
                }
                calls[index].fetch_add(1);
                if (token->isInvalidated()) {
                    reentrantSawTrip = true;
                }
                token->removeObservation(Token::Observation{static_cast<uint64_t>(index + 1)});
            });
            if (index % 3 == 0 && observations[index]) {
                token->removeObservation(*observations[index]);
            }
        }
        tripper.join();

        EXPECT_TRUE(token->isInvalidated());
        EXPECT_FALSE(calledOnMainThread.load());
        for (int index = 0; index < observerCount; ++index) {
            const bool registered = observations[index].has_value();
            const bool withdrawn = index % 3 == 0;
            if (!registered) {
                EXPECT_EQ(calls[index].load(), 0) << index;
            } else if (withdrawn) {
                // Withdrawn either before the trip (not called) or just after it.
                EXPECT_LE(calls[index].load(), 1) << index;
            } else {
                EXPECT_EQ(calls[index].load(), 1) << index;
            }
        }
        bool anyFired = false;
        for (const auto& count : calls) {
            anyFired = anyFired || count.load() > 0;
        }
        EXPECT_EQ(reentrantSawTrip.load(), anyFired);
    }
}

}  // namespace
}  // namespace corvaline
