#include <gtest/gtest.h>

#include "Tests/Backend/BackendTestSupport.h"
#include "Platform/Keychain/OSStatusError.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace backend_testing;
using BackendError = BackendIdentityStore::BackendError;

TEST(BackendIdentityRecordsTests, StoredIdentityJSONKeepsAnAbsentConfirmationFlagAbsent) {
    const StoredIdentity absent{.installId = "id", .installToken = "token", .privateKeyRaw = "key", .requiresServerConfirmation = std::nullopt};
    EXPECT_EQ(absent.encodedJSON().find("requiresServerConfirmation"), std::string::npos);
    EXPECT_EQ(StoredIdentity::decodeJSON(absent.encodedJSON()), absent);

    StoredIdentity withFalse = absent;
    withFalse.requiresServerConfirmation = false;
    EXPECT_NE(withFalse.encodedJSON().find("\"requiresServerConfirmation\":false"), std::string::npos);
    EXPECT_EQ(StoredIdentity::decodeJSON(withFalse.encodedJSON()), withFalse);

    EXPECT_EQ(StoredIdentity::decodeJSON(R"({"privateKeyRaw":"k","installToken":"t","installId":"i","extra":[1]})"),
              (StoredIdentity{.installId = "i", .installToken = "t", .privateKeyRaw = "k", .requiresServerConfirmation = std::nullopt}));
    for (std::string_view bad : {"", "not json", "[]", R"({"installId":"i","installToken":"t"})",
                                 R"({"installId":"i","installToken":1,"privateKeyRaw":"k"})",
                                 R"({"installId":"i","installToken":"t","privateKeyRaw":"k","requiresServerConfirmation":"yes"})"}) {
        EXPECT_EQ(StoredIdentity::decodeJSON(bad), std::nullopt) << bad;
    }
}

TEST(BackendIdentityRecordsTests, ARecordJSONCannotCarryFailsWithoutQuotingIt) {
    StoredIdentity identity = registeredIdentity();
    identity.installToken = "secret-token-\xff-tail";
    try {
        (void)identity.encodedJSON();
        FAIL() << "encoded";
    } catch (const BackendIdentityStoreRecords::BackendIdentityEncodingError& error) {
        EXPECT_STREQ(error.what(), "The backend install identity could not be encoded.");
    }
}

TEST(BackendIdentityRecordsTests, PrivateKeyTextsAndTheDerivedPublicIdentity) {
    const crypto::Bytes one = *BackendIdentityStore::decodePrivateKeyRaw(scalarOneKeyRaw);
    EXPECT_EQ(one.size(), 32u);
    EXPECT_EQ(BackendIdentityStore::decodePrivateKeyRaw("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAE="), one);
    EXPECT_EQ(BackendIdentityStore::decodePrivateKeyRaw("AAAAAAAAAAAAAAAAAAAAAA AAAAAAAAAAAAAAAAAAAAE"), std::nullopt);

    const StoredIdentity stored{.installId = "id", .installToken = "token", .privateKeyRaw = scalarOneKeyRaw, .requiresServerConfirmation = std::nullopt};
    EXPECT_EQ(BackendIdentityStore::derivedInstallIdentity(stored),
              (BackendInstallIdentity{.installId = "id", .installToken = "token", .publicKeyX963 = generatorX963}));
    EXPECT_TRUE(BackendIdentityStore::hasUsablePrivateKey(stored));

    StoredIdentity undecodable = stored;
    undecodable.privateKeyRaw = "has a space";
    EXPECT_FALSE(BackendIdentityStore::hasUsablePrivateKey(undecodable));
    EXPECT_THROW(BackendIdentityStore::derivedInstallIdentity(undecodable), BackendError);
    StoredIdentity notAScalar = stored;
    notAScalar.privateKeyRaw = base64URLEncodedWithoutPadding(crypto::Bytes(32, 0));
    EXPECT_FALSE(BackendIdentityStore::hasUsablePrivateKey(notAScalar));
    EXPECT_THROW(BackendIdentityStore::derivedInstallIdentity(notAScalar), crypto::CryptoError);

    const auto json = BackendIdentityStore::derivedInstallIdentity(stored).encodedJSON();
    EXPECT_EQ(BackendInstallIdentity::decodeJSON(json), BackendIdentityStore::derivedInstallIdentity(stored));
}

TEST(BackendIdentityRecordsTests, FreshIdentitiesHaveANewUsableKeyAndNothingElse) {
    const StoredIdentity first = BackendIdentityStore::freshIdentity();
    const StoredIdentity second = BackendIdentityStore::freshIdentity();
    EXPECT_EQ(first.privateKeyRaw.size(), 43u);
    EXPECT_EQ(first.privateKeyRaw.find_first_of("+/="), std::string::npos);
    EXPECT_NE(first.privateKeyRaw, second.privateKeyRaw);
    EXPECT_TRUE(BackendIdentityStore::hasUsablePrivateKey(first));
    EXPECT_TRUE(first.installId.empty() && first.installToken.empty());
    EXPECT_EQ(first.requiresServerConfirmation, std::nullopt);
    EXPECT_EQ(BackendIdentityStore::derivedInstallIdentity(first).publicKeyX963.size(), 87u);
}

TEST(BackendIdentityRecordsTests, RegisteredMeansAUUIDAndATokenOfAtLeast43Characters) {
    const std::string uuid = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    const struct {
        std::string installId;
        std::size_t tokenLength;
        bool registered;
    } cases[] = {
        {uuid, 43, true},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", 60, true},
        {uuid, 42, false},
        {"", 43, false},
        {"not-a-uuid", 43, false},
        {"", 0, false},
    };
    for (const auto& testCase : cases) {
        const StoredIdentity identity{.installId = testCase.installId,
                                      .installToken = std::string(testCase.tokenLength, 't'),
                                      .privateKeyRaw = scalarOneKeyRaw,
                                      .requiresServerConfirmation = std::nullopt};
        EXPECT_EQ(BackendIdentityStore::isRegistered(identity), testCase.registered)
            << testCase.installId << " " << testCase.tokenLength;
    }
}

TEST(BackendIdentityRecordsTests, TheDeviceBindingHashIsOfTheNormalizedPlatformUUID) {
    const std::string expected =
        openSSLSHA256Hex("corvaline-anonymous-device-binding-proof-v1:e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    for (std::string uuid : {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                             " \te621e1f8-C36C-495A-93FC-0c247a3e6e5f\n"}) {
        EXPECT_EQ(BackendIdentityStore::deviceBindingHash(uuid), expected) << uuid;
    }
    for (const std::optional<std::string>& bad : {std::optional<std::string>(), std::optional<std::string>("not-a-uuid"),
                                                  std::optional<std::string>("e621e1f8c36c495a93fc0c247a3e6e5f")}) {
        try {
            (void)BackendIdentityStore::deviceBindingHash(bad);
            ADD_FAILURE() << "hashed " << bad.value_or("nothing");
        } catch (const BackendError& error) {
            EXPECT_EQ(error, BackendError::deviceBindingUnavailable());
        }
    }
}

TEST(BackendIdentityRecordsTests, ErrorsCarryTheirFixedMessages) {
    const std::pair<ReadFailure, std::string> failures[] = {
        {ReadFailure::osStatus(-34018), "Backend identity access failed with status -34018."},
        {ReadFailure::osStatus(7), "Backend identity access failed with status 7."},
        {ReadFailure::interactionNotAllowed(), "Backend identity access is not currently allowed."},
        {ReadFailure::interactionRequired(), "Backend identity access requires user interaction."},
        {ReadFailure::timedOut(), "Backend identity access did not respond."},
        {ReadFailure::authenticationFailed(), "Backend identity authentication failed."},
        {ReadFailure::userCancelled(), "Backend identity access was cancelled."},
        {ReadFailure::corruptData(), "The protected backend identity is corrupt."},
    };
    for (const auto& [failure, message] : failures) {
        EXPECT_EQ(failure.errorDescription(), message);
        EXPECT_STREQ(failure.what(), message.c_str());
        EXPECT_EQ(failure.requiresUserAuthorization(), !failure.is<ReadFailure::OsStatus>());
    }
    EXPECT_EQ(ReadFailure::osStatus(-1), ReadFailure::osStatus(-1));
    EXPECT_NE(ReadFailure::osStatus(-1), ReadFailure::osStatus(-2));

    const std::pair<BackendError, std::string> errors[] = {
        {BackendError::registrationFailed("HTTP 500"), "Backend registration failed: HTTP 500"},
        {BackendError::registrationFailed(""), "Backend registration failed: "},
        {BackendError::credentialConfirmationFailed("invalid_signature"),
         "Backend credential confirmation failed: invalid_signature"},
        {BackendError::invalidStoredIdentity(), "The backend install identity is invalid."},
        {BackendError::deviceBindingUnavailable(),
         "Could not read the local device binding required for anonymous backend registration."},
        {BackendError::credentialConfirmationRequired(), "Backend credentials are awaiting server confirmation."},
        {BackendError::invalidResponse(), "The backend returned an invalid response."},
        {BackendError::signingFailed(), "Could not sign the backend request."},
    };
    for (const auto& [error, message] : errors) {
        EXPECT_EQ(error.errorDescription(), message);
        EXPECT_STREQ(error.what(), message.c_str());
    }
    EXPECT_NE(BackendError::registrationFailed("a"), BackendError::credentialConfirmationFailed("a"));
}

}  // namespace
}  // namespace corvaline
