#pragma once

// Shared by the backend tests: a store over an in-memory keychain on virtual time,
// identities, OpenSSL used directly as an independent check, and environment scopes.

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Backend/BackendBase64.h"
#include "Backend/BackendIdentityStore.h"
#include "Platform/Core/Concurrency/Misuse.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Crypto/P256.h"
#include "Platform/Crypto/UUID.h"
#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Network/NetworkRequest.h"
#include "Tests/Main/Settle.h"

namespace corvaline {

struct BackendIdentityStoreTestAccess {
    using StoredIdentity = BackendIdentityStore::StoredIdentity;

    static void grantInteractiveAuthorization(BackendIdentityStore& store, std::string account, Date expiresAt) {
        store.interactiveMutationAuthorization_ =
            BackendIdentityStore::InteractiveMutationAuthorization{.account = std::move(account), .expiresAt = expiresAt};
    }
    static bool hasInteractiveAuthorization(const BackendIdentityStore& store) {
        return store.interactiveMutationAuthorization_.has_value();
    }
    static std::optional<BackendIdentityKeychainReadFailure> rememberedFailure(const BackendIdentityStore& store,
                                                                               const std::string& account) {
        auto found = store.automaticIdentityReadFailures_.find(account);
        if (found == store.automaticIdentityReadFailures_.end()) return std::nullopt;
        return found->second;
    }
    static std::optional<std::pair<std::string, StoredIdentity>> cached(const BackendIdentityStore& store) {
        if (!store.cachedStoredIdentity_) return std::nullopt;
        return std::make_pair(store.cachedStoredIdentity_->account, store.cachedStoredIdentity_->identity);
    }
    static std::optional<BackendIdentityStore::FreshRegistrationAuthorization> freshAuthorization(
        const BackendIdentityStore& store) {
        return store.noninteractiveFreshRegistrationAuthorization_;
    }
    static std::size_t readsInFlight(const BackendIdentityStore& store) { return store.automaticIdentityReadInFlight_.size(); }
    static std::size_t registrationsInFlight(const BackendIdentityStore& store) { return store.registrationInFlight_.size(); }
    static NetworkRequest signRequest(const NetworkRequest& request, const std::optional<std::string>& body,
                                      const StoredIdentity& stored) {
        return BackendIdentityStore::signRequest(request, body, stored);
    }
    static Async<StoredIdentity> coalescedRegistration(std::shared_ptr<BackendIdentityStore> store, StoredIdentity identity,
                                                       std::string account) {
        co_return co_await store->coalescedRegistration(identity, account, "1.0", "http://127.0.0.1:9/api");
    }
    static Async<BackendIdentityKeychainReadResult> boundedRead(std::string account, uint64_t timeoutNanoseconds,
                                                                BackendIdentityStore::IdentityLoader loader,
                                                                std::shared_ptr<WorkerPool> workers) {
        return BackendIdentityStore::boundedAutomaticIdentityRead(std::move(account), timeoutNanoseconds,
                                                                  std::move(loader), std::move(workers));
    }
};

namespace backend_testing {

using namespace std::chrono_literals;
using StoredIdentity = BackendIdentityStore::StoredIdentity;
using ReadFailure = BackendIdentityKeychainReadFailure;
using ReadResult = BackendIdentityKeychainReadResult;
using Operation = keychain::InMemoryKeychain::Operation;

inline const std::string identityService(BackendIdentityKeychain::service);

// The scalar 1, whose public key is the curve's generator.
inline const std::string scalarOneKeyRaw = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAE";
inline const std::string generatorX963 =
    "BGsX0fLhLEJH-Lzm5WOkQPJ3A32BLeszoPShOUXYmMKWT-NC4v4af5uO5-tKfA-eFivOM1drMV7Oy7ZAaDe_UfU";

inline StoredIdentity registeredIdentity(std::optional<bool> requiresServerConfirmation = std::nullopt) {
    auto identity = BackendIdentityStore::freshIdentity();
    identity.installId = crypto::UUID::random().uuidString();
    identity.installToken = "tok_" + std::string(44, 'S') + "ecret";
    identity.requiresServerConfirmation = requiresServerConfirmation;
    return identity;
}

inline StoredIdentity unregisteredIdentity() { return BackendIdentityStore::freshIdentity(); }

// An error text never carries the identity's secrets.
inline void expectCarriesNoSecret(const std::exception& error, const StoredIdentity& identity) {
    const std::string text = error.what();
    if (!identity.privateKeyRaw.empty()) {
        EXPECT_EQ(text.find(identity.privateKeyRaw), std::string::npos) << text;
    }
    if (!identity.installToken.empty()) {
        EXPECT_EQ(text.find(identity.installToken), std::string::npos) << text;
    }
}

template <class T>
ReadFailure readFailureOf(const Task<T>& task) {
    try {
        (void)task.result();
    } catch (const ReadFailure& failure) {
        return failure;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "another error: " << other.what();
    }
    ADD_FAILURE() << "no read failure";
    return ReadFailure::osStatus(0);
}

// A store over an in-memory keychain and a pool of its own, on a test executor.
class StoreHarness {
public:
    StoreHarness() {
        previousMisuseHandler_ = setConcurrencyMisuseHandler([this](std::string_view message) {
            MutexLock lock(misuseMutex_);
            misuse_.emplace_back(message);
        });
    }
    ~StoreHarness() {
        keychain->setHoldsCalls(false);
        keychain->releaseHeldCalls();
        EXPECT_TRUE(workers->waitUntilIdle(10s));
        executor.runUntilIdle();
        setConcurrencyMisuseHandler(std::move(previousMisuseHandler_));
        EXPECT_TRUE(misuse_.empty()) << misuse_.front();
    }

    // Runs the executor until `done` holds, letting worker threads post back; bounded in real time.
    template <class Predicate>
    bool runUntil(Predicate done) {
        return testing::runUntil(executor, done);
    }
    template <class T>
    void finish(const Task<T>& task) {
        ASSERT_TRUE(runUntil([&] { return task.isFinished(); }));
    }

    void putItem(const std::string& account, const StoredIdentity& identity) {
        putData(account, identity.encodedJSON());
    }
    void putData(const std::string& account, std::string data) {
        keychain->setItem(identityService, account, keychain::ItemAttributes{.valueData = std::move(data)});
    }
    std::optional<StoredIdentity> storedItem(const std::string& account) const {
        auto item = keychain->item(identityService, account);
        if (!item) return std::nullopt;
        return StoredIdentity::decodeJSON(item->valueData);
    }
    std::size_t reads() const { return keychain->callCount(Operation::copyMatching); }

    Task<std::optional<BackendInstallIdentity>> currentIdentity(std::optional<std::string> apiBaseURL = std::nullopt) {
        return Task<std::optional<BackendInstallIdentity>>::start(
            [store = store, apiBaseURL]() -> Async<std::optional<BackendInstallIdentity>> {
                if (apiBaseURL) co_return co_await store->currentIdentity(*apiBaseURL);
                co_return co_await store->currentIdentity();
            });
    }
    Task<void> prepare(uint64_t timeoutNanoseconds = 1'000'000'000) {
        return Task<void>::start([store = store, timeoutNanoseconds]() -> Async<void> {
            co_await store->prepareAutomaticIdentityAccess(std::nullopt, timeoutNanoseconds);
        });
    }

    TestExecutor executor;
    std::shared_ptr<WorkerPool> workers = std::make_shared<WorkerPool>("com.corvaline.backend-tests", 4);
    std::shared_ptr<keychain::InMemoryKeychain> keychain = std::make_shared<keychain::InMemoryKeychain>();
    std::shared_ptr<BackendIdentityStore> store = BackendIdentityStore::make(keychain, workers);

private:
    ConcurrencyMisuseHandler previousMisuseHandler_;
    Mutex misuseMutex_;
    std::vector<std::string> misuse_ GUARDED_BY(misuseMutex_);
};

// Sets (or, with nullopt, removes) an environment variable for the scope.
class ScopedEnvironment final {
public:
    ScopedEnvironment(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ~ScopedEnvironment() {
        if (previous_) {
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// OpenSSL used directly, as the backend would: a key of its own and raw r‖s signatures.
class OpenSSLSigner final {
public:
    OpenSSLSigner() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free) {}

    crypto::Bytes publicX963() const {
        crypto::Bytes point(65);
        std::size_t length = 0;
        EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &length);
        return point;
    }
    crypto::Bytes sign(const crypto::Bytes& data) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::size_t length = 0;
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get());
        EVP_DigestSign(context.get(), nullptr, &length, data.data(), data.size());
        crypto::Bytes der(length);
        EVP_DigestSign(context.get(), der.data(), &length, data.data(), data.size());
        const unsigned char* cursor = der.data();
        ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length));
        crypto::Bytes raw(64);
        BN_bn2binpad(ECDSA_SIG_get0_r(signature), raw.data(), 32);
        BN_bn2binpad(ECDSA_SIG_get0_s(signature), raw.data() + 32, 32);
        ECDSA_SIG_free(signature);
        return raw;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// Whether OpenSSL accepts the raw r‖s `signature` of `text` under the X9.63 point `x963`.
inline bool openSSLVerifies(const crypto::Bytes& x963, const crypto::Bytes& signature, std::string_view text) {
    if (signature.size() != 64) return false;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>("prime256v1"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(x963.data()), x963.size()),
        OSSL_PARAM_construct_end()};
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> fromData(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr),
                                                                         EVP_PKEY_CTX_free);
    EVP_PKEY* rawKey = nullptr;
    if (EVP_PKEY_fromdata_init(fromData.get()) != 1 ||
        EVP_PKEY_fromdata(fromData.get(), &rawKey, EVP_PKEY_PUBLIC_KEY, params) != 1) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(rawKey, EVP_PKEY_free);
    ECDSA_SIG* parsed = ECDSA_SIG_new();
    ECDSA_SIG_set0(parsed, BN_bin2bn(signature.data(), 32, nullptr), BN_bin2bn(signature.data() + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(parsed, &der);
    ECDSA_SIG_free(parsed);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const bool valid = EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
                       EVP_DigestVerify(context.get(), der, static_cast<std::size_t>(derLength),
                                        reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
    OPENSSL_free(der);
    return valid;
}

inline std::string openSSLSHA256Hex(std::string_view text) {
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int index = 0; index < length; ++index) {
        hex.push_back(digits[digest[index] >> 4]);
        hex.push_back(digits[digest[index] & 0x0F]);
    }
    return hex;
}

}  // namespace backend_testing
}  // namespace corvaline
