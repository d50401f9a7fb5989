#include "Platform/Keychain/InMemoryKeychain.h"

namespace corvaline::keychain {

InMemoryKeychain::~InMemoryKeychain() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return held_ == 0; });
}

std::optional<InMemoryKeychain::Script> InMemoryKeychain::enter(Operation operation, const GenericPasswordQuery& query,
                                                                std::unique_lock<std::mutex>& lock) {
    calls_.push_back(Call{.operation = operation,
                          .service = query.service,
                          .account = query.account,
                          .allowsAuthenticationUI = query.allowsAuthenticationUI});
    if (holds_ && !closing_) {
        const uint64_t generation = releaseGeneration_;
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return closing_ || releaseGeneration_ != generation; });
        --held_;
        changed_.notify_all();
    }
    auto& queue = scripts_[operation];
    if (queue.empty()) return std::nullopt;
    Script script = std::move(queue.front());
    queue.pop_front();
    return script;
}

CopyResult InMemoryKeychain::copyMatching(const GenericPasswordQuery& query) {
    std::unique_lock lock(mutex_);
    if (auto script = enter(Operation::copyMatching, query, lock)) {
        return CopyResult{.status = script->status, .data = script->status == errSecSuccess ? script->data : std::nullopt};
    }
    auto found = items_.find({query.service, query.account});
    if (found == items_.end()) return CopyResult{.status = errSecItemNotFound, .data = std::nullopt};
    return CopyResult{.status = errSecSuccess, .data = found->second.valueData};
}

OSStatus InMemoryKeychain::update(const GenericPasswordQuery& query, const ItemAttributes& attributes) {
    std::unique_lock lock(mutex_);
    if (auto script = enter(Operation::update, query, lock)) return script->status;
    auto found = items_.find({query.service, query.account});
    if (found == items_.end()) return errSecItemNotFound;
    found->second = attributes;
    return errSecSuccess;
}

OSStatus InMemoryKeychain::add(const GenericPasswordQuery& query, const ItemAttributes& attributes) {
    std::unique_lock lock(mutex_);
    if (auto script = enter(Operation::add, query, lock)) return script->status;
    auto [position, inserted] = items_.try_emplace({query.service, query.account}, attributes);
    (void)position;
    return inserted ? errSecSuccess : errSecDuplicateItem;
}

void InMemoryKeychain::scriptStatus(Operation operation, OSStatus status, std::optional<std::string> data) {
    std::lock_guard lock(mutex_);
    scripts_[operation].push_back(Script{.status = status, .data = std::move(data)});
}

void InMemoryKeychain::setItem(const std::string& service, const std::string& account, ItemAttributes attributes) {
    std::lock_guard lock(mutex_);
    items_[{service, account}] = std::move(attributes);
}

std::optional<ItemAttributes> InMemoryKeychain::item(const std::string& service, const std::string& account) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find({service, account});
    if (found == items_.end()) return std::nullopt;
    return found->second;
}

void InMemoryKeychain::setHoldsCalls(bool holds) {
    std::lock_guard lock(mutex_);
    holds_ = holds;
}

void InMemoryKeychain::releaseHeldCalls() {
    std::lock_guard lock(mutex_);
    ++releaseGeneration_;
    changed_.notify_all();
}

std::size_t InMemoryKeychain::heldCallCount() const {
    std::lock_guard lock(mutex_);
    return held_;
}

bool InMemoryKeychain::waitUntilHeld(std::size_t count, std::chrono::nanoseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return held_ >= count; });
}

std::vector<InMemoryKeychain::Call> InMemoryKeychain::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t InMemoryKeychain::callCount(Operation operation) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& call : calls_) count += call.operation == operation ? 1 : 0;
    return count;
}

}  // namespace corvaline::keychain
