#pragma once

// A keychain in memory, for tests: items in a map, statuses scripted per call,
// calls held until the test releases them, and a record of every call.
//
//     auto keychain = std::make_shared<InMemoryKeychain>();
//     keychain->scriptStatus(InMemoryKeychain::Operation::copyMatching, errSecInteractionNotAllowed);
//     keychain->setHoldsCalls(true);          // the next calls block on their thread ...
//     keychain->waitUntilHeld(1, 5s);         // (bounded real wait for a worker to get there)
//     keychain->releaseHeldCalls();           // ... until released
//
// A scripted status answers the next call of that operation instead of the store (the item
// map is left alone); scripts are used up in order. Any thread. Destroying the keychain
// releases every held call.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Keychain/Keychain.h"

namespace corvaline::keychain {

class InMemoryKeychain final : public Keychain {
public:
    enum class Operation { copyMatching,
                           update,
                           add };

    struct Call {
        Operation operation;
        std::string service;
        std::string account;
        bool allowsAuthenticationUI;
        bool operator==(const Call&) const = default;
    };

    InMemoryKeychain() = default;
    ~InMemoryKeychain() override;

    CopyResult copyMatching(const GenericPasswordQuery& query) override;
    OSStatus update(const GenericPasswordQuery& query, const ItemAttributes& attributes) override;
    OSStatus add(const GenericPasswordQuery& query, const ItemAttributes& attributes) override;

    // The next call of `operation` answers `status` (a copy answering success returns `data`).
    void scriptStatus(Operation operation, OSStatus status, std::optional<std::string> data = std::nullopt);

    void setItem(const std::string& service, const std::string& account, ItemAttributes attributes);
    std::optional<ItemAttributes> item(const std::string& service, const std::string& account) const;

    // While on, every call blocks (after being recorded) until releaseHeldCalls().
    void setHoldsCalls(bool holds);
    void releaseHeldCalls();
    std::size_t heldCallCount() const;
    // Real time, bounded: waits until at least `count` calls are held.
    bool waitUntilHeld(std::size_t count, std::chrono::nanoseconds timeout) const;

    std::vector<Call> calls() const;
    std::size_t callCount(Operation operation) const;

private:
    struct Script {
        OSStatus status;
        std::optional<std::string> data;
    };
    // Records the call, waits while calls are held, and takes its script if there is one.
    std::optional<Script> enter(Operation operation, const GenericPasswordQuery& query, std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::pair<std::string, std::string>, ItemAttributes> items_;
    std::map<Operation, std::deque<Script>> scripts_;
    std::vector<Call> calls_;
    bool holds_ = false;
    uint64_t releaseGeneration_ = 0;
    std::size_t held_ = 0;
    bool closing_ = false;
};

}  // namespace corvaline::keychain
