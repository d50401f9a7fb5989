#pragma once

// Observable state for the main thread.
//
//     Observable<int> count{0};
//     SubscriptionToken token = count.subscribe([](const int& value) { redraw(value); });  // redraws with 0
//     count.set(1);                       // announces 1, then stores it
//     token.cancel();                     // or let the token go with its owner
//
// A change is announced before it is stored: a subscriber called with the new value still
// reads the old one through value(), exactly like a will-change publisher. Subscribing calls
// the subscriber once at once with the current value. Every set announces, also a set to an
// equal value; callers that want no repeated notification compare first.
//
// An object made of several observables announces any change through one ObjectWillChange
// (`Observable<T>{initial, &objectWillChange}`): it fires before the property's own
// subscribers. combineLatest joins two observables into one subscriber of both latest values.
//
// Main thread only. A subscriber may subscribe, cancel or set from inside its call; a
// subscription cancelled during an announcement is not called afterwards. (A set from inside an
// announcement of the same observable is stored first and then overwritten by the outer one,
// as with any will-change publisher.) A token outliving its observable cancels nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Core/Concurrency/MainThread.h"

namespace corvaline {

// Ends a subscription when cancelled or destroyed. Move-only.
class [[nodiscard]] SubscriptionToken final {
public:
    SubscriptionToken() = default;
    explicit SubscriptionToken(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    SubscriptionToken(SubscriptionToken&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    SubscriptionToken& operator=(SubscriptionToken&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    SubscriptionToken(const SubscriptionToken&) = delete;
    SubscriptionToken& operator=(const SubscriptionToken&) = delete;
    ~SubscriptionToken() { cancel(); }

    void cancel() {
        if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
    }
    bool isActive() const { return static_cast<bool>(cancel_); }

    // Joins several tokens into one that ends them all.
    static SubscriptionToken combining(std::vector<SubscriptionToken> tokens);

private:
    std::function<void()> cancel_;
};

namespace detail {

// Subscribers of one announcement source, shared with the tokens that may outlive it.
template <class... Args>
class SubscriberList final : public std::enable_shared_from_this<SubscriberList<Args...>> {
public:
    using Callback = std::function<void(const Args&...)>;

    SubscriptionToken add(Callback callback) {
        auto entry = std::make_shared<Entry>(Entry{.callback = std::move(callback)});
        entries_.push_back(entry);
        std::weak_ptr<SubscriberList> weakList = this->weak_from_this();
        std::weak_ptr<Entry> weakEntry = entry;
        return SubscriptionToken([weakList, weakEntry] {
            CORVALINE_ASSERT_MAIN_THREAD();
            if (auto entry = weakEntry.lock()) entry->active = false;
            if (auto list = weakList.lock()) list->remove(weakEntry);
        });
    }

    void send(const Args&... values) {
        // A copy, so that subscribers may subscribe or cancel while they are called.
        std::vector<std::shared_ptr<Entry>> entries = entries_;
        for (const auto& entry : entries) {
            if (entry->active) entry->callback(values...);
        }
    }

    bool empty() const { return entries_.empty(); }

private:
    struct Entry {
        Callback callback;
        bool active = true;
    };

    void remove(const std::weak_ptr<Entry>& entry) {
        auto target = entry.lock();
        std::erase_if(entries_, [&](const std::shared_ptr<Entry>& candidate) {
            return candidate == target || !candidate->active;
        });
    }

    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace detail

// The change announcement of an object made of several observables: fires before any of them changes.
class ObjectWillChange final {
public:
    ObjectWillChange() = default;
    ObjectWillChange(const ObjectWillChange&) = delete;
    ObjectWillChange& operator=(const ObjectWillChange&) = delete;

    SubscriptionToken subscribe(std::function<void()> subscriber) const {
        CORVALINE_ASSERT_MAIN_THREAD();
        return subscribers_->add(std::move(subscriber));
    }
    void send() {
        CORVALINE_ASSERT_MAIN_THREAD();
        subscribers_->send();
    }

private:
    std::shared_ptr<detail::SubscriberList<>> subscribers_ = std::make_shared<detail::SubscriberList<>>();
};

template <class T>
class Observable final {
public:
    explicit Observable(T initial, ObjectWillChange* objectWillChange = nullptr)
        : value_(std::move(initial)), objectWillChange_(objectWillChange) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& value() const {
        CORVALINE_ASSERT_MAIN_THREAD();
        return value_;
    }

    // Announces the new value to the owner's will-change and to every subscriber, then stores it.
    void set(T newValue) {
        CORVALINE_ASSERT_MAIN_THREAD();
        if (objectWillChange_ != nullptr) objectWillChange_->send();
        subscribers_->send(newValue);
        value_ = std::move(newValue);
    }

    // Calls the subscriber at once with the current value, then with every announced value.
    SubscriptionToken subscribe(std::function<void(const T&)> subscriber) const {
        CORVALINE_ASSERT_MAIN_THREAD();
        subscriber(value_);
        return subscribers_->add(std::move(subscriber));
    }

private:
    T value_;
    ObjectWillChange* objectWillChange_;
    std::shared_ptr<detail::SubscriberList<T>> subscribers_ = std::make_shared<detail::SubscriberList<T>>();
};

// Calls the subscriber with the latest values of both: once at once, then on every
// announcement of either, with the announced value and the other's latest.
template <class A, class B>
SubscriptionToken combineLatest(const Observable<A>& first, const Observable<B>& second,
                                std::function<void(const A&, const B&)> subscriber) {
    struct Latest {
        std::optional<A> first;
        std::optional<B> second;
        std::function<void(const A&, const B&)> subscriber;
        void emit() {
            if (first && second) subscriber(*first, *second);
        }
    };
    auto latest = std::make_shared<Latest>(Latest{.first = std::nullopt, .second = std::nullopt, .subscriber = std::move(subscriber)});
    std::vector<SubscriptionToken> tokens;
    tokens.push_back(first.subscribe([latest](const A& value) {
        latest->first = value;
        latest->emit();
    }));
    tokens.push_back(second.subscribe([latest](const B& value) {
        latest->second = value;
        latest->emit();
    }));
    return SubscriptionToken::combining(std::move(tokens));
}

}  // namespace corvaline
