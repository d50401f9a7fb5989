#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Platform/Keychain/InMemoryKeychain.h"

namespace corvaline::keychain {
namespace CORVALINE_FILE_LOCAL {

using namespace std::chrono_literals;
using Operation = InMemoryKeychain::Operation;

const GenericPasswordQuery silentQuery{.service = "s", .account = "a", .allowsAuthenticationUI = false};

TEST(InMemoryKeychainTests, ScriptedStatusesAnswerCallsInOrderAndLeaveTheItemsAlone) {
    InMemoryKeychain keychain;
    keychain.setItem("s", "a", ItemAttributes{.valueData = "stored"});
    keychain.scriptStatus(Operation::copyMatching, errSecInteractionNotAllowed);
    keychain.scriptStatus(Operation::copyMatching, errSecSuccess, std::string("scripted"));
    keychain.scriptStatus(Operation::add, errSecAuthFailed);

    EXPECT_EQ(keychain.copyMatching(silentQuery), (CopyResult{.status = errSecInteractionNotAllowed, .data = std::nullopt}));
    EXPECT_EQ(keychain.copyMatching(silentQuery).data, "scripted");
    EXPECT_EQ(keychain.copyMatching(silentQuery).data, "stored");
    EXPECT_EQ(keychain.add(silentQuery, ItemAttributes{.valueData = "new"}), errSecAuthFailed);
    EXPECT_EQ(keychain.add(silentQuery, ItemAttributes{.valueData = "new"}), errSecDuplicateItem);
    EXPECT_EQ(keychain.item("s", "a")->valueData, "stored");
    EXPECT_EQ(keychain.update(GenericPasswordQuery{.service = "s", .account = "b"}, ItemAttributes{}), errSecItemNotFound);

    const auto calls = keychain.calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0], (InMemoryKeychain::Call{.operation = Operation::copyMatching, .service = "s", .account = "a", .allowsAuthenticationUI = false}));
    EXPECT_TRUE(calls[5].allowsAuthenticationUI);
    EXPECT_EQ(keychain.callCount(Operation::add), 2u);
}

TEST(InMemoryKeychainTests, HeldCallsWaitUntilReleased) {
    InMemoryKeychain keychain;
    keychain.setHoldsCalls(true);
    CopyResult answer;
    std::thread caller([&] { answer = keychain.copyMatching(silentQuery); });
    ASSERT_TRUE(keychain.waitUntilHeld(1, 10s));
    EXPECT_EQ(keychain.calls().size(), 1u);  // recorded before it was held
    keychain.setItem("s", "a", ItemAttributes{.valueData = "arrived meanwhile"});
    keychain.releaseHeldCalls();
    caller.join();
    EXPECT_EQ(answer.data, "arrived meanwhile");
    EXPECT_EQ(keychain.heldCallCount(), 0u);
}

}  // namespace
}  // namespace corvaline::keychain
