#include "Platform/Core/Observable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

TEST(Observable, announcesBeforeStoringAndEmitsTheCurrentValueOnSubscription) {
    Observable<int> count{3};
    std::vector<std::pair<int, int>> seen;  // announced value, stored value at that moment
    SubscriptionToken token = count.subscribe([&](const int& value) { seen.emplace_back(value, count.value()); });
    count.set(4);
    count.set(4);  // a repeated value is announced again
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{3, 3}, {4, 3}, {4, 4}}));
    EXPECT_EQ(count.value(), 4);
}

TEST(Observable, tokensEndSubscriptionsWhenCancelledDestroyedOrMoved) {
    Observable<std::string> label{"a"};
    std::vector<std::string> first, second;
    SubscriptionToken kept = label.subscribe([&](const std::string& value) { first.push_back(value); });
    {
        SubscriptionToken scoped = label.subscribe([&](const std::string& value) { second.push_back(value); });
        label.set("b");
    }
    label.set("c");
    SubscriptionToken moved = std::move(kept);
    EXPECT_FALSE(kept.isActive());  // NOLINT(bugprone-use-after-move): a moved-from token is inactive
    label.set("d");
    moved.cancel();
    label.set("e");
    EXPECT_EQ(first, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(second, (std::vector<std::string>{"a", "b"}));
}

TEST(Observable, aSubscriberMayCancelAnotherOrSubscribeDuringAnAnnouncement) {
    Observable<int> value{0};
    std::vector<std::string> calls;
    SubscriptionToken second;
    SubscriptionToken late;
    SubscriptionToken first = value.subscribe([&](const int& v) {
        calls.push_back("first " + std::to_string(v));
        if (v == 1) {
            second.cancel();
            late = value.subscribe([&](const int& w) { calls.push_back("late " + std::to_string(w)); });
        }
    });
    second = value.subscribe([&](const int& v) { calls.push_back("second " + std::to_string(v)); });
    value.set(1);
    value.set(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 0", "second 0", "first 1", "late 0", "first 2", "late 2"}));
}

TEST(Observable, aTokenOutlivingItsObservableCancelsNothing) {
    SubscriptionToken token;
    {
        Observable<int> value{1};
        token = value.subscribe([](const int&) {});
    }
    token.cancel();
    EXPECT_FALSE(token.isActive());
}

TEST(Observable, objectWillChangeFiresBeforeEveryPropertyChange) {
    ObjectWillChange willChange;
    Observable<int> first{0, &willChange};
    Observable<bool> second{false, &willChange};
    std::vector<std::string> calls;
    SubscriptionToken object = willChange.subscribe([&] { calls.push_back("object"); });
    SubscriptionToken property = first.subscribe([&](const int& v) { calls.push_back("first " + std::to_string(v)); });
    first.set(1);
    second.set(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 0", "object", "first 1", "object"}));
}

TEST(Observable, combineLatestJoinsTheAnnouncedValueWithTheOthersLatest) {
    Observable<int> status{0};
    Observable<std::string> label{"Starting..."};
    std::vector<std::string> seen;
    SubscriptionToken token = combineLatest<int, std::string>(
        status, label, [&](const int& s, const std::string& l) { seen.push_back(std::to_string(s) + " " + l); });
    status.set(1);
    label.set("Ready");
    token.cancel();
    status.set(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"0 Starting...", "1 Starting...", "1 Ready"}));
}

}  // namespace
}  // namespace corvaline
