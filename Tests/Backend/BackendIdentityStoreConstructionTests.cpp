#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "Tests/Backend/BackendTestSupport.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Keychain/FileKeychain.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace backend_testing;
using Access = BackendIdentityStoreTestAccess;

template <class T>
void finish(TestExecutor& executor, WorkerPool& workers, const Task<T>& task) {
    for (int turn = 0; turn < 1000 && !task.isFinished(); ++turn) {
        executor.runUntilIdle();
        ASSERT_TRUE(workers.waitUntilIdle(10s));
        executor.runUntilIdle();
    }
    ASSERT_TRUE(task.isFinished());
}

Task<void> prepare(std::shared_ptr<BackendIdentityStore> store) {
    return Task<void>::start([store]() -> Async<void> {
        co_await store->prepareAutomaticIdentityAccess(std::nullopt, 1'000'000'000);
    });
}

TEST(BackendIdentityStoreConstructionTests, TheIdentityLivesInAPrivateFileAndAnUnregisteredOneNeedsTheUserInTheNextRun) {
    const auto root = std::filesystem::temp_directory_path() / ("corvaline-store-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    const auto directory = root / "corvaline" / "keychain";
    TestExecutor executor;
    auto workers = std::make_shared<WorkerPool>("com.corvaline.backend-tests", 2);
    {
        auto firstRun = BackendIdentityStore::make(std::make_shared<keychain::FileKeychain>(directory, "device"), workers);
        auto task = prepare(firstRun);
        finish(executor, *workers, task);
        EXPECT_NO_THROW(task.result());
    }
    const auto item = keychain::FileKeychain(directory, "device").itemPath("com.corvaline.backend.identity", "install");
    struct stat status {};
    ASSERT_EQ(::stat(item.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // A new process finds the unregistered identity and may not use it without the user.
    auto secondRun = BackendIdentityStore::make(std::make_shared<keychain::FileKeychain>(directory, "device"), workers);
    auto task = prepare(secondRun);
    finish(executor, *workers, task);
    EXPECT_EQ(readFailureOf(task), ReadFailure::interactionRequired());
    ASSERT_TRUE(Access::cached(*secondRun));
    EXPECT_TRUE(BackendIdentityStore::hasUsablePrivateKey(Access::cached(*secondRun)->second));
    std::filesystem::remove_all(root);
}

TEST(BackendIdentityStoreConstructionTests, WithoutACreatorAnItemIsCreatedOnlyWhenNoneIsFound) {
    TestExecutor executor;
    auto workers = std::make_shared<WorkerPool>("com.corvaline.backend-tests", 2);
    Mutex mutex;
    std::map<std::string, StoredIdentity> items;
    std::vector<bool> flags;
    auto loader = [&](const std::string& account, bool allowsAuthenticationUI) {
        MutexLock lock(mutex);
        flags.push_back(allowsAuthenticationUI);
        auto found = items.find(account);
        return found == items.end() ? ReadResult::itemNotFound() : ReadResult::found(found->second);
    };
    auto saver = [&](const StoredIdentity& identity, const std::string& account, bool allowsAuthenticationUI) {
        MutexLock lock(mutex);
        flags.push_back(allowsAuthenticationUI);
        items[account] = identity;
    };
    auto store = BackendIdentityStore::makeAuthenticationAware(loader, saver, std::nullopt, std::nullopt, nullptr, 60, workers);
    auto task = prepare(store);
    finish(executor, *workers, task);
    EXPECT_NO_THROW(task.result());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(Access::freshAuthorization(*store)->privateKeyRaw, items.at("install").privateKeyRaw);
    EXPECT_EQ(flags, (std::vector<bool>{false, false, false}));  // read, creator's read, save: none may prompt

    // The flagless form adapts a loader and saver that know nothing of prompts.
    auto plain = BackendIdentityStore::make(
        [&](const std::string& account) { return loader(account, false); },
        [&](const StoredIdentity& identity, const std::string& account) { saver(identity, account, false); }, std::nullopt,
        std::nullopt, nullptr, 60, workers);
    auto again = prepare(plain);
    finish(executor, *workers, again);
    EXPECT_EQ(readFailureOf(again), ReadFailure::interactionRequired());  // the other store's unregistered item
}

}  // namespace
}  // namespace corvaline
