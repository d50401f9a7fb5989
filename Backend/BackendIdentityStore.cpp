#include "Backend/BackendIdentityStore.h"

#include <mutex>

#include "Backend/BackendBase64.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Crypto/P256.h"
#include "Platform/Crypto/PlatformUUID.h"
#include "Platform/Crypto/SHA256.h"
#include "Platform/Network/NetworkSession.h"

namespace corvaline {

namespace {

// Mixed into every device-binding hash; the backend expects exactly this text.
constexpr std::string_view deviceBindingNamespace = "corvaline-anonymous-device-binding-proof-v1";
static_assert(deviceBindingNamespace.size() == 43);

} // namespace

BackendIdentityStore::BackendIdentityStore(IdentityLoader loader, IdentitySaver saver,
                                           RegistrationOperation registrationOperation, IdentityCreator creator,
                                           std::shared_ptr<NetworkTransport> credentialConfirmationTransport,
                                           double interactiveMutationAuthorizationLifetime,
                                           std::shared_ptr<WorkerPool> workers)
    : identityLoader_(std::move(loader)),
      identitySaver_(std::move(saver)),
      registrationOperation_(registrationOperation ? std::move(registrationOperation) : RegistrationOperation(&register_)),
      identityCreator_(std::move(creator)),
      credentialConfirmationTransport_(credentialConfirmationTransport ? std::move(credentialConfirmationTransport)
                                                                       : std::shared_ptr<NetworkTransport>(
                                                                             NetworkSession::shared())),
      interactiveMutationAuthorizationLifetime_(interactiveMutationAuthorizationLifetime),
      workers_(std::move(workers)) {}

std::shared_ptr<BackendIdentityStore> BackendIdentityStore::shared() {
    static const std::shared_ptr<BackendIdentityStore> store = make();
    return store;
}

std::shared_ptr<BackendIdentityStore> BackendIdentityStore::make() {
    return make(keychain::defaultKeychain(), WorkerPool::userInitiated());
}

std::shared_ptr<BackendIdentityStore> BackendIdentityStore::make(
    std::shared_ptr<keychain::Keychain> keychain, std::shared_ptr<WorkerPool> workers,
    std::optional<RegistrationOperation> registrationOperation,
    std::shared_ptr<NetworkTransport> credentialConfirmationTransport) {
    IdentityLoader loader = [keychain](const std::string& account, bool allowsAuthenticationUI) {
        return BackendIdentityKeychain(account, keychain).load(allowsAuthenticationUI);
    };
    IdentitySaver saver = [keychain](const StoredIdentity& identity, const std::string& account,
                                     bool allowsAuthenticationUI) {
        BackendIdentityKeychain(account, keychain).save(identity, allowsAuthenticationUI);
    };
    IdentityCreator creator = [keychain](const StoredIdentity& identity, const std::string& account,
                                         bool allowsAuthenticationUI) {
        return BackendIdentityKeychain(account, keychain).insertIfAbsent(identity, allowsAuthenticationUI);
    };
    return std::make_shared<BackendIdentityStore>(std::move(loader), std::move(saver),
                                                  std::move(registrationOperation).value_or(nullptr), std::move(creator),
                                                  std::move(credentialConfirmationTransport), 60.0, std::move(workers));
}

std::shared_ptr<BackendIdentityStore> BackendIdentityStore::makeAuthenticationAware(
    IdentityLoader loader, IdentitySaver saver, std::optional<RegistrationOperation> registrationOperation,
    std::optional<IdentityCreator> creator, std::shared_ptr<NetworkTransport> credentialConfirmationTransport,
    double lifetime, std::shared_ptr<WorkerPool> workers) {
    IdentityCreator effectiveCreator;
    if (creator) {
        effectiveCreator = std::move(*creator);
    } else {
        effectiveCreator = [loader, saver](const StoredIdentity& identity, const std::string& account,
                                           bool allowsAuthenticationUI) {
            if (!loader(account, allowsAuthenticationUI).is<BackendIdentityKeychainReadResult::ItemNotFound>()) {
                return BackendIdentityKeychainCreateResult::alreadyExists;
            }
            saver(identity, account, allowsAuthenticationUI);
            return BackendIdentityKeychainCreateResult::inserted;
        };
    }
    return std::make_shared<BackendIdentityStore>(std::move(loader), std::move(saver),
                                                  std::move(registrationOperation).value_or(nullptr),
                                                  std::move(effectiveCreator), std::move(credentialConfirmationTransport),
                                                  lifetime, std::move(workers));
}

std::shared_ptr<BackendIdentityStore> BackendIdentityStore::make(
    PlainIdentityLoader loader, PlainIdentitySaver saver, std::optional<RegistrationOperation> registrationOperation,
    std::optional<IdentityCreator> creator, std::shared_ptr<NetworkTransport> credentialConfirmationTransport,
    double lifetime, std::shared_ptr<WorkerPool> workers) {
    IdentityLoader awareLoader = [loader = std::move(loader)](const std::string& account, bool) { return loader(account); };
    IdentitySaver awareSaver = [saver = std::move(saver)](const StoredIdentity& identity, const std::string& account,
                                                          bool) { saver(identity, account); };
    return makeAuthenticationAware(std::move(awareLoader), std::move(awareSaver), std::move(registrationOperation),
                                   std::move(creator), std::move(credentialConfirmationTransport), lifetime,
                                   std::move(workers));
}

bool BackendIdentityStore::isRegistered(const StoredIdentity& identity) {
    return crypto::UUID::parse(identity.installId).has_value() && identity.installToken.size() > 42;
}

std::optional<crypto::Bytes> BackendIdentityStore::decodePrivateKeyRaw(std::string_view privateKeyRaw) {
    return decodeBase64URLOrStandard(privateKeyRaw);
}

bool BackendIdentityStore::hasUsablePrivateKey(const StoredIdentity& identity) {
    auto bytes = decodePrivateKeyRaw(identity.privateKeyRaw);
    if (!bytes) return false;
    try {
        (void)crypto::P256SigningKey::fromRawRepresentation(*bytes);
        return true;
    } catch (const crypto::CryptoError&) {
        return false;
    }
}

BackendIdentityStore::StoredIdentity BackendIdentityStore::freshIdentity() {
    const auto key = crypto::P256SigningKey::generateCompactRepresentable();
    return StoredIdentity{.installId = {},
                          .installToken = {},
                          .privateKeyRaw = base64URLEncodedWithoutPadding(key.rawRepresentation()),
                          .requiresServerConfirmation = std::nullopt};
}

BackendInstallIdentity BackendIdentityStore::derivedInstallIdentity(const StoredIdentity& identity) {
    auto bytes = decodePrivateKeyRaw(identity.privateKeyRaw);
    if (!bytes) throw BackendError::invalidStoredIdentity();
    const auto key = crypto::P256SigningKey::fromRawRepresentation(*bytes);
    return BackendInstallIdentity{.installId = identity.installId,
                                  .installToken = identity.installToken,
                                  .publicKeyX963 = base64URLEncodedWithoutPadding(key.publicKey().x963Representation())};
}

namespace {

struct ReplacedPlatformUUIDSource {
    Mutex mutex;
    BackendIdentityStore::PlatformUUIDSource source GUARDED_BY(mutex);
};

ReplacedPlatformUUIDSource& replacedPlatformUUIDSource() {
    static ReplacedPlatformUUIDSource replaced;
    return replaced;
}

} // namespace

void BackendIdentityStore::replacePlatformUUIDSource(PlatformUUIDSource source) {
    auto& replaced = replacedPlatformUUIDSource();
    MutexLock lock(replaced.mutex);
    replaced.source = std::move(source);
}

std::string BackendIdentityStore::deviceBindingHash() {
    PlatformUUIDSource source;
    {
        auto& replaced = replacedPlatformUUIDSource();
        MutexLock lock(replaced.mutex);
        source = replaced.source;
    }
    return deviceBindingHash(source ? source() : crypto::platformUUID());
}

std::string BackendIdentityStore::deviceBindingHash(const std::optional<std::string>& platformUUID) {
    if (!platformUUID) throw BackendError::deviceBindingUnavailable();
    const std::string normalized = text::lowercased(text::trimmingWhiteSpaceAndNewlines(*platformUUID));
    if (!crypto::UUID::parse(normalized)) throw BackendError::deviceBindingUnavailable();
    const std::string input = std::string(deviceBindingNamespace) + ":" + normalized;
    return crypto::hexString(crypto::SHA256::hash(input));
}

} // namespace corvaline
