#include <gtest/gtest.h>

#include "Tests/Backend/BackendTestSupport.h"
#include "Platform/Keychain/OSStatusError.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace backend_testing;
using keychain::InMemoryKeychain;

template <class Call>
std::exception_ptr errorOf(Call call) {
    try {
        call();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void expectReadFailure(std::exception_ptr error, const ReadFailure& expected, const std::string& context) {
    ASSERT_TRUE(error) << context;
    try {
        std::rethrow_exception(error);
    } catch (const ReadFailure& failure) {
        EXPECT_EQ(failure, expected) << context;
    } catch (const std::exception& other) {
        ADD_FAILURE() << context << ": " << other.what();
    }
}

void expectStatusError(std::exception_ptr error, keychain::OSStatus code, const std::string& context) {
    ASSERT_TRUE(error) << context;
    try {
        std::rethrow_exception(error);
    } catch (const keychain::OSStatusError& statusError) {
        EXPECT_EQ(statusError.code(), code) << context;
    } catch (const std::exception& other) {
        ADD_FAILURE() << context << ": " << other.what();
    }
}

TEST(BackendIdentityKeychainTests, TheItemIsNamedByServiceAndAccountAndSilentQueriesNeverPrompt) {
    auto memory = std::make_shared<InMemoryKeychain>();
    BackendIdentityKeychain item("install-0123456789abcdef", memory);
    EXPECT_EQ(item.baseQuery(), (keychain::GenericPasswordQuery{.service = "com.corvaline.backend.identity",
                                                                .account = "install-0123456789abcdef",
                                                                .allowsAuthenticationUI = true}));
    EXPECT_FALSE(item.query(false).allowsAuthenticationUI);
    (void)item.load(false);
    (void)item.load(true);
    const auto calls = memory->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].allowsAuthenticationUI);
    EXPECT_TRUE(calls[1].allowsAuthenticationUI);
}

TEST(BackendIdentityKeychainTests, EveryReadStatusMapsToItsResult) {
    const StoredIdentity stored = registeredIdentity();
    const struct {
        keychain::OSStatus status;
        std::optional<std::string> data;
        ReadResult expected;
    } cases[] = {
        {0, stored.encodedJSON(), ReadResult::found(stored)},
        {0, std::nullopt, ReadResult::failure(ReadFailure::corruptData())},
        {0, "not json", ReadResult::failure(ReadFailure::corruptData())},
        {0, R"({"installId":"","installToken":""})", ReadResult::failure(ReadFailure::corruptData())},
        {-25300, std::nullopt, ReadResult::itemNotFound()},
        {-25308, std::nullopt, ReadResult::failure(ReadFailure::interactionNotAllowed())},
        {-25315, std::nullopt, ReadResult::failure(ReadFailure::interactionRequired())},
        {-25293, std::nullopt, ReadResult::failure(ReadFailure::authenticationFailed())},
        {-128, std::nullopt, ReadResult::failure(ReadFailure::userCancelled())},
        {-26275, std::nullopt, ReadResult::failure(ReadFailure::corruptData())},
        {-25299, std::nullopt, ReadResult::failure(ReadFailure::osStatus(-25299))},
        {-34018, std::nullopt, ReadResult::failure(ReadFailure::osStatus(-34018))},
    };
    for (const auto& testCase : cases) {
        auto memory = std::make_shared<InMemoryKeychain>();
        memory->scriptStatus(InMemoryKeychain::Operation::copyMatching, testCase.status, testCase.data);
        EXPECT_EQ(BackendIdentityKeychain("install", memory).load(false), testCase.expected) << testCase.status;
    }
}

TEST(BackendIdentityKeychainTests, EveryWriteStatusMapsToItsError) {
    const StoredIdentity stored = registeredIdentity();
    const std::pair<keychain::OSStatus, std::optional<ReadFailure>> cases[] = {
        {-25308, ReadFailure::interactionNotAllowed()},
        {-25315, ReadFailure::interactionRequired()},
        {-25293, ReadFailure::authenticationFailed()},
        {-128, ReadFailure::userCancelled()},
        {-26275, ReadFailure::corruptData()},
        {-61, ReadFailure::osStatus(-61)},
        {-25300, std::nullopt},
        {0, std::nullopt},
    };
    for (const auto& [status, failure] : cases) {
        const std::string context = "status " + std::to_string(status);
        auto memory = std::make_shared<InMemoryKeychain>();
        BackendIdentityKeychain item("install", memory);
        if (status != 0) {
            // save: the update fails (an add follows only errSecItemNotFound, and it fails the same way).
            memory->scriptStatus(InMemoryKeychain::Operation::update, status);
            memory->scriptStatus(InMemoryKeychain::Operation::add, status);
            memory->scriptStatus(InMemoryKeychain::Operation::add, status);
            auto saveError = errorOf([&] { item.save(stored, false); });
            // insertIfAbsent: the add fails.
            auto insertError = errorOf([&] { (void)item.insertIfAbsent(stored, false); });
            if (failure) {
                expectReadFailure(saveError, *failure, "save " + context);
                expectReadFailure(insertError, *failure, "insert " + context);
            } else {
                expectStatusError(saveError, status, "save " + context);
                expectStatusError(insertError, status, "insert " + context);
            }
        }
        if (!failure) expectStatusError(BackendIdentityKeychain::writeFailure(status), status, context);
    }
}

TEST(BackendIdentityKeychainTests, SaveAddsOrReplacesAndInsertLeavesAnExistingItemAlone) {
    auto memory = std::make_shared<InMemoryKeychain>();
    BackendIdentityKeychain item("install", memory);
    const StoredIdentity first = unregisteredIdentity();
    const StoredIdentity second = registeredIdentity(true);

    EXPECT_EQ(item.insertIfAbsent(first, false), BackendIdentityKeychainCreateResult::inserted);
    EXPECT_EQ(item.insertIfAbsent(second, false), BackendIdentityKeychainCreateResult::alreadyExists);
    EXPECT_EQ(item.load(false), ReadResult::found(first));
    EXPECT_EQ(memory->item("com.corvaline.backend.identity", "install")->accessibility,
              keychain::ItemAccessibility::afterFirstUnlockThisDeviceOnly);

    memory->setItem("com.corvaline.backend.identity", "install",
                    keychain::ItemAttributes{.valueData = first.encodedJSON(), .accessibility = keychain::ItemAccessibility::afterFirstUnlock});
    item.save(second, true);
    EXPECT_EQ(item.load(false), ReadResult::found(second));
    EXPECT_EQ(memory->item("com.corvaline.backend.identity", "install")->accessibility,
              keychain::ItemAccessibility::afterFirstUnlockThisDeviceOnly);

    BackendIdentityKeychain other("install-0123456789abcdef", memory);
    other.save(first, false);  // no item: update misses, add creates
    EXPECT_EQ(other.load(false), ReadResult::found(first));
    EXPECT_EQ(item.load(false), ReadResult::found(second));
    EXPECT_EQ(memory->callCount(InMemoryKeychain::Operation::update), 2u);
}

}  // namespace
}  // namespace corvaline
