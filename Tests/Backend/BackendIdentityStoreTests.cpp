#include <gtest/gtest.h>

#include "Backend/BackendConfiguration.h"
#include "Tests/Backend/BackendTestSupport.h"
#include "Platform/Core/Concurrency/CancellationError.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace backend_testing;
using Access = BackendIdentityStoreTestAccess;
using BackendError = BackendIdentityStore::BackendError;

const std::string production = "install";
const std::string stagingURL = "https://staging.corvaline.example/api";

TEST(BackendIdentityStoreTests, FirstUseInsertsAFreshIdentityWithoutAPromptAndKeepsIt) {
    StoreHarness harness;
    auto first = harness.currentIdentity();
    harness.finish(first);
    EXPECT_EQ(first.result(), std::nullopt);  // not registered yet

    const auto calls = harness.keychain->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].operation, Operation::copyMatching);
    EXPECT_EQ(calls[1].operation, Operation::add);
    for (const auto& call : calls) {
        EXPECT_FALSE(call.allowsAuthenticationUI);
        EXPECT_EQ(call.account, production);
        EXPECT_EQ(call.service, "com.corvaline.backend.identity");
    }
    const auto stored = harness.storedItem(production);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->installId.empty() && stored->installToken.empty());
    EXPECT_EQ(stored->requiresServerConfirmation, std::nullopt);
    EXPECT_TRUE(BackendIdentityStore::hasUsablePrivateKey(*stored));
    EXPECT_EQ(harness.keychain->item(identityService, production)->accessibility,
              keychain::ItemAccessibility::afterFirstUnlockThisDeviceOnly);
    EXPECT_EQ(Access::cached(*harness.store), std::make_pair(production, *stored));
    EXPECT_EQ(Access::freshAuthorization(*harness.store),
              (BackendIdentityStore::FreshRegistrationAuthorization{.account = production,
                                                                    .privateKeyRaw = stored->privateKeyRaw}));

    // The fresh key is used again from the cache, without the keychain, and without
    // looking at (and so discarding) an interactive grant for another account.
    Access::grantInteractiveAuthorization(*harness.store, "install-0123456789abcdef",
                                          Clock::now().addingTimeInterval(30));
    auto second = harness.prepare();
    harness.finish(second);
    EXPECT_NO_THROW(second.result());
    auto third = harness.currentIdentity();
    harness.finish(third);
    EXPECT_EQ(third.result(), std::nullopt);
    EXPECT_EQ(harness.keychain->calls().size(), 2u);
    EXPECT_TRUE(Access::hasInteractiveAuthorization(*harness.store));
}

TEST(BackendIdentityStoreTests, ARegisteredItemGivesItsPublicIdentityUnlessItAwaitsConfirmation) {
    for (std::optional<bool> confirmation : {std::optional<bool>(), std::optional<bool>(false), std::optional<bool>(true)}) {
        StoreHarness harness;
        const StoredIdentity stored = registeredIdentity(confirmation);
        harness.putItem(production, stored);
        auto task = harness.currentIdentity();
        harness.finish(task);
        if (confirmation == true) {
            try {
                (void)task.result();
                ADD_FAILURE() << "returned an identity awaiting confirmation";
            } catch (const BackendError& error) {
                EXPECT_EQ(error, BackendError::credentialConfirmationRequired());
                expectCarriesNoSecret(error, stored);
            }
        } else {
            EXPECT_EQ(task.result(), BackendIdentityStore::derivedInstallIdentity(stored));
        }
        EXPECT_EQ(harness.keychain->callCount(Operation::add), 0u);
    }
}

TEST(BackendIdentityStoreTests, AReadHeldPastOneSecondTimesOutIsRememberedAndItsLateAnswerChangesNothing) {
    StoreHarness harness;
    harness.keychain->setHoldsCalls(true);
    auto first = harness.currentIdentity();
    harness.executor.runUntilIdle();
    ASSERT_TRUE(harness.keychain->waitUntilHeld(1, 10s));

    harness.executor.advance(999ms);
    EXPECT_FALSE(first.isFinished());
    harness.executor.advance(1ms);
    ASSERT_TRUE(first.isFinished());
    const ReadFailure failure = readFailureOf(first);
    EXPECT_EQ(failure, ReadFailure::timedOut());
    EXPECT_EQ(failure.errorDescription(), "Backend identity access did not respond.");
    EXPECT_EQ(Access::rememberedFailure(*harness.store, production), ReadFailure::timedOut());
    EXPECT_EQ(Access::readsInFlight(*harness.store), 0u);

    // Remembered: the next read fails at once, without a keychain call.
    auto second = harness.currentIdentity();
    harness.executor.runUntilIdle();
    ASSERT_TRUE(second.isFinished());
    EXPECT_EQ(readFailureOf(second), ReadFailure::timedOut());
    EXPECT_EQ(harness.reads(), 1u);

    // The held call answers late (no item): nothing is created, cached or forgotten.
    harness.keychain->setHoldsCalls(false);
    harness.keychain->releaseHeldCalls();
    ASSERT_TRUE(harness.workers->waitUntilIdle(10s));
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.keychain->calls().size(), 1u);
    EXPECT_EQ(Access::cached(*harness.store), std::nullopt);
    EXPECT_EQ(Access::rememberedFailure(*harness.store, production), ReadFailure::timedOut());
    EXPECT_EQ(harness.executor.pendingTimerCount(), 0u);
}

TEST(BackendIdentityStoreTests, AHeldReadOfOneAccountDoesNotHoldUpAnother) {
    StoreHarness harness;
    harness.keychain->setHoldsCalls(true);
    auto held = harness.currentIdentity();
    harness.executor.runUntilIdle();
    ASSERT_TRUE(harness.keychain->waitUntilHeld(1, 10s));
    harness.keychain->setHoldsCalls(false);  // only the first call stays held

    auto staging = harness.currentIdentity(stagingURL);
    harness.finish(staging);
    EXPECT_EQ(staging.result(), std::nullopt);
    EXPECT_FALSE(held.isFinished());
    EXPECT_TRUE(harness.storedItem(BackendConfiguration::identityKeychainAccount(stagingURL)));

    harness.keychain->releaseHeldCalls();
    harness.finish(held);
    EXPECT_EQ(held.result(), std::nullopt);
    EXPECT_TRUE(harness.storedItem(production));
}

TEST(BackendIdentityStoreTests, AHugeTimeOutIsCappedNotWrapped) {
    StoreHarness harness;
    harness.keychain->setHoldsCalls(true);
    auto task = harness.prepare(UINT64_MAX);
    harness.executor.runUntilIdle();
    ASSERT_TRUE(harness.keychain->waitUntilHeld(1, 10s));
    harness.executor.advance(std::chrono::hours(24 * 365));
    EXPECT_FALSE(task.isFinished());
    harness.keychain->setHoldsCalls(false);
    harness.keychain->releaseHeldCalls();
    harness.finish(task);
    EXPECT_NO_THROW(task.result());
    EXPECT_EQ(harness.executor.pendingTimerCount(), 0u);
}

TEST(BackendIdentityStoreTests, ReadFailuresAreRememberedExceptPlainStatuses) {
    const std::pair<keychain::OSStatus, bool> cases[] = {
        {-25308, true},
        {-25315, true},
        {-25293, true},
        {-128, true},
        {-26275, true},
        {-25299, false},
        {-34018, false},
    };
    for (const auto& [status, remembered] : cases) {
        StoreHarness harness;
        harness.keychain->scriptStatus(Operation::copyMatching, status);
        auto first = harness.prepare();
        harness.finish(first);
        EXPECT_EQ(readFailureOf(first), ReadFailure::forStatus(status)) << status;
        EXPECT_EQ(Access::rememberedFailure(*harness.store, production).has_value(), remembered) << status;

        auto second = harness.prepare();
        harness.finish(second);
        EXPECT_EQ(harness.reads(), remembered ? 1u : 2u) << status;
        if (remembered) {
            EXPECT_EQ(readFailureOf(second), ReadFailure::forStatus(status)) << status;
        }
        EXPECT_EQ(harness.keychain->callCount(Operation::add), remembered ? 0u : 1u) << status;
    }
}

TEST(BackendIdentityStoreTests, AnUnregisteredItemFromAnEarlierRunNeedsTheUser) {
    StoreHarness harness;
    const StoredIdentity earlier = unregisteredIdentity();
    harness.putItem(production, earlier);
    auto first = harness.prepare();
    harness.finish(first);
    const ReadFailure failure = readFailureOf(first);
    EXPECT_EQ(failure, ReadFailure::interactionRequired());
    expectCarriesNoSecret(failure, earlier);
    EXPECT_EQ(Access::cached(*harness.store), std::make_pair(production, earlier));
    EXPECT_EQ(Access::rememberedFailure(*harness.store, production), std::nullopt);

    // From the cache now: an interactive grant lets it through until it expires.
    Access::grantInteractiveAuthorization(*harness.store, production, Clock::now().addingTimeInterval(59));
    auto granted = harness.prepare();
    harness.finish(granted);
    EXPECT_NO_THROW(granted.result());
    Access::grantInteractiveAuthorization(*harness.store, production, Clock::now());  // expiring this instant
    auto expired = harness.prepare();
    harness.finish(expired);
    EXPECT_EQ(readFailureOf(expired), ReadFailure::interactionRequired());
    EXPECT_FALSE(Access::hasInteractiveAuthorization(*harness.store));
    EXPECT_EQ(harness.reads(), 1u);
}

TEST(BackendIdentityStoreTests, AnItemFromTheKeychainIsUsableWithinAnInteractiveGrantForItsAccount) {
    for (const bool sameAccount : {true, false}) {
        StoreHarness harness;
        harness.putItem(production, unregisteredIdentity());
        Access::grantInteractiveAuthorization(*harness.store, sameAccount ? production : "install-0123456789abcdef",
                                              Clock::now().addingTimeInterval(59));
        auto task = harness.prepare();
        harness.finish(task);
        if (sameAccount) {
            EXPECT_NO_THROW(task.result());
            EXPECT_TRUE(Access::hasInteractiveAuthorization(*harness.store));
        } else {
            // A grant for another account is discarded by the check.
            EXPECT_EQ(readFailureOf(task), ReadFailure::interactionRequired());
            EXPECT_FALSE(Access::hasInteractiveAuthorization(*harness.store));
        }
    }
}

TEST(BackendIdentityStoreTests, AnUnusableKeyIsRememberedAsCorrupt) {
    for (const std::string& key : {std::string("not a key!"), base64URLEncodedWithoutPadding(crypto::Bytes(32, 0))}) {
        StoreHarness harness;
        StoredIdentity broken = registeredIdentity();
        broken.privateKeyRaw = key;
        harness.putItem(production, broken);
        auto first = harness.currentIdentity();
        harness.finish(first);
        const ReadFailure failure = readFailureOf(first);
        EXPECT_EQ(failure, ReadFailure::corruptData()) << key;
        expectCarriesNoSecret(failure, broken);
        EXPECT_EQ(Access::rememberedFailure(*harness.store, production), ReadFailure::corruptData());
        EXPECT_EQ(Access::cached(*harness.store), std::nullopt);

        auto second = harness.currentIdentity();
        harness.finish(second);
        EXPECT_EQ(readFailureOf(second), ReadFailure::corruptData());
        EXPECT_EQ(harness.reads(), 1u);
    }
}

TEST(BackendIdentityStoreTests, AnotherWritersItemIsUsedOnlyWhenRegistered) {
    const StoredIdentity registered = registeredIdentity();
    StoredIdentity unusable = registeredIdentity();
    unusable.privateKeyRaw = "####";
    const struct {
        const char* name;
        std::optional<StoredIdentity> theirs;  // the item the other writer left
        std::optional<keychain::OSStatus> secondReadStatus;
        std::optional<ReadFailure> expectedFailure;
        bool remembered;
        bool cached;
    } cases[] = {
        {"registered", registered, std::nullopt, std::nullopt, false, true},
        {"unregistered", unregisteredIdentity(), std::nullopt, ReadFailure::interactionRequired(), false, false},
        {"unusable key", unusable, std::nullopt, ReadFailure::corruptData(), true, false},
        {"vanished", std::nullopt, -25300, ReadFailure::interactionRequired(), false, false},
        {"refused", std::nullopt, -25308, ReadFailure::interactionNotAllowed(), true, false},
        {"plain status", std::nullopt, -4, ReadFailure::osStatus(-4), false, false},
    };
    for (const auto& testCase : cases) {
        StoreHarness harness;
        harness.keychain->scriptStatus(Operation::copyMatching, keychain::errSecItemNotFound);
        harness.keychain->scriptStatus(Operation::add, keychain::errSecDuplicateItem);
        if (testCase.secondReadStatus) harness.keychain->scriptStatus(Operation::copyMatching, *testCase.secondReadStatus);
        if (testCase.theirs) harness.putItem(production, *testCase.theirs);
        auto task = harness.prepare();
        harness.finish(task);
        if (testCase.expectedFailure) {
            EXPECT_EQ(readFailureOf(task), *testCase.expectedFailure) << testCase.name;
        } else {
            EXPECT_NO_THROW(task.result()) << testCase.name;
        }
        EXPECT_EQ(Access::rememberedFailure(*harness.store, production).has_value(), testCase.remembered) << testCase.name;
        EXPECT_EQ(Access::cached(*harness.store).has_value(), testCase.cached) << testCase.name;
        if (testCase.cached) {
            EXPECT_EQ(Access::cached(*harness.store)->second, registered);
        }
        EXPECT_EQ(Access::freshAuthorization(*harness.store), std::nullopt) << testCase.name;
        EXPECT_EQ(harness.reads(), 2u) << testCase.name;
    }
}

TEST(BackendIdentityStoreTests, AFailedInsertIsPassedOnAndNothingIsKept) {
    StoreHarness harness;
    harness.keychain->scriptStatus(Operation::add, keychain::errSecInteractionNotAllowed);
    auto task = harness.prepare();
    harness.finish(task);
    EXPECT_EQ(readFailureOf(task), ReadFailure::interactionNotAllowed());
    EXPECT_EQ(Access::cached(*harness.store), std::nullopt);
    EXPECT_EQ(Access::freshAuthorization(*harness.store), std::nullopt);
    EXPECT_EQ(Access::rememberedFailure(*harness.store, production), std::nullopt);
}

TEST(BackendIdentityStoreTests, ABoundedReadInACancelledTaskFailsWithoutTouchingTheKeychain) {
    StoreHarness harness;
    std::atomic<int> loads{0};
    BackendIdentityStore::IdentityLoader loader = [&loads](const std::string&, bool) {
        ++loads;
        return ReadResult::itemNotFound();
    };
    auto task = Task<ReadResult>::start([loader, workers = harness.workers]() -> Async<ReadResult> {
        co_return co_await Access::boundedRead("install", 1'000'000'000, loader, workers);
    });
    task.cancel();
    harness.finish(task);
    EXPECT_THROW(task.result(), CancellationError);
    EXPECT_EQ(loads.load(), 0);
}

TEST(BackendIdentityStoreTests, CallersOfOneAccountTakeTheLockInTurn) {
    StoreHarness harness;
    harness.keychain->setHoldsCalls(true);
    auto a = harness.prepare();
    auto b = harness.currentIdentity();
    auto c = harness.currentIdentity();
    harness.executor.runUntilIdle();
    ASSERT_TRUE(harness.keychain->waitUntilHeld(1, 10s));
    harness.executor.runUntilIdle();
    EXPECT_EQ(harness.keychain->calls().size(), 1u);  // B and C wait for A's lock
    harness.keychain->setHoldsCalls(false);
    harness.keychain->releaseHeldCalls();
    harness.finish(c);
    EXPECT_TRUE(a.isFinished() && b.isFinished());
    EXPECT_NO_THROW(a.result());
    EXPECT_EQ(b.result(), std::nullopt);
    EXPECT_EQ(c.result(), std::nullopt);
    // A created the identity; B and C found it in the cache.
    EXPECT_EQ(harness.keychain->calls().size(), 2u);
}

TEST(BackendIdentityStoreTests, AnIdentityWithOnlyOneOfIdAndTokenIsHandedOut) {
    StoreHarness harness;
    StoredIdentity half = unregisteredIdentity();
    half.installId = "pending";
    harness.putItem(production, half);
    Access::grantInteractiveAuthorization(*harness.store, production, Clock::now().addingTimeInterval(59));
    auto task = harness.currentIdentity();
    harness.finish(task);
    EXPECT_EQ(task.result(), BackendIdentityStore::derivedInstallIdentity(half));
}

}  // namespace
}  // namespace corvaline
