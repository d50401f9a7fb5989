#include "Backend/BackendIdentityStoreRecords.h"

#include <nlohmann/json.hpp>

#include "Backend/BackendInstallIdentity.h"
#include "Platform/Core/JSONText.h"
#include "Platform/Crypto/UUID.h"

namespace corvaline {

namespace {

std::string dumpOrThrow(const nlohmann::json& json) {
    try {
        return jsontext::dump(json);
    } catch (const nlohmann::json::exception&) {
        // The library's message quotes the offending bytes, which may be part of a secret.
        throw BackendIdentityStoreRecords::BackendIdentityEncodingError();
    }
}

const std::string* stringMember(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

}  // namespace

namespace BackendIdentityStoreRecords {

std::string StoredIdentity::encodedJSON() const {
    nlohmann::json json = {{"installId", installId}, {"installToken", installToken}, {"privateKeyRaw", privateKeyRaw}};
    if (requiresServerConfirmation) json["requiresServerConfirmation"] = *requiresServerConfirmation;
    return dumpOrThrow(json);
}

std::optional<StoredIdentity> StoredIdentity::decodeJSON(std::string_view data) {
    const auto json = jsontext::parse(data);
    if (!json.is_object()) return std::nullopt;
    const std::string* installId = stringMember(json, "installId");
    const std::string* installToken = stringMember(json, "installToken");
    const std::string* privateKeyRaw = stringMember(json, "privateKeyRaw");
    if (!installId || !installToken || !privateKeyRaw) return std::nullopt;
    std::optional<bool> requiresServerConfirmation;
    if (auto found = json.find("requiresServerConfirmation"); found != json.end() && !found->is_null()) {
        if (!found->is_boolean()) return std::nullopt;
        requiresServerConfirmation = found->get<bool>();
    }
    return StoredIdentity{.installId = *installId,
                          .installToken = *installToken,
                          .privateKeyRaw = *privateKeyRaw,
                          .requiresServerConfirmation = requiresServerConfirmation};
}

namespace {

std::string describe(const BackendError::Value& value) {
    struct Describe {
        std::string operator()(const BackendError::RegistrationFailed& c) const {
            return "Backend registration failed: " + c.reason;
        }
        std::string operator()(const BackendError::CredentialConfirmationFailed& c) const {
            return "Backend credential confirmation failed: " + c.reason;
        }
        std::string operator()(const BackendError::InvalidStoredIdentity&) const {
            return "The backend install identity is invalid.";
        }
        std::string operator()(const BackendError::DeviceBindingUnavailable&) const {
            return "Could not read the local device binding required for anonymous backend registration.";
        }
        std::string operator()(const BackendError::CredentialConfirmationRequired&) const {
            return "Backend credentials are awaiting server confirmation.";
        }
        std::string operator()(const BackendError::InvalidResponse&) const {
            return "The backend returned an invalid response.";
        }
        std::string operator()(const BackendError::SigningFailed&) const { return "Could not sign the backend request."; }
    };
    return std::visit(Describe{}, value);
}

}  // namespace

BackendError::BackendError(Value value) : value_(std::move(value)), description_(describe(value_)) {}

BackendError BackendError::registrationFailed(std::string reason) {
    return BackendError(RegistrationFailed{.reason = std::move(reason)});
}
BackendError BackendError::credentialConfirmationFailed(std::string reason) {
    return BackendError(CredentialConfirmationFailed{.reason = std::move(reason)});
}
BackendError BackendError::invalidStoredIdentity() { return BackendError(InvalidStoredIdentity{}); }
BackendError BackendError::deviceBindingUnavailable() { return BackendError(DeviceBindingUnavailable{}); }
BackendError BackendError::credentialConfirmationRequired() { return BackendError(CredentialConfirmationRequired{}); }
BackendError BackendError::invalidResponse() { return BackendError(InvalidResponse{}); }
BackendError BackendError::signingFailed() { return BackendError(SigningFailed{}); }

}  // namespace BackendIdentityStoreRecords

bool BackendInstallIdentity::isRegistered() const {
    return crypto::UUID::parse(installId).has_value() && installToken.size() > 42;
}

std::string BackendInstallIdentity::encodedJSON() const {
    return dumpOrThrow(
        nlohmann::json{{"installId", installId}, {"installToken", installToken}, {"publicKeyX963", publicKeyX963}});
}

std::optional<BackendInstallIdentity> BackendInstallIdentity::decodeJSON(std::string_view data) {
    const auto json = jsontext::parse(data);
    if (!json.is_object()) return std::nullopt;
    const std::string* installId = stringMember(json, "installId");
    const std::string* installToken = stringMember(json, "installToken");
    const std::string* publicKeyX963 = stringMember(json, "publicKeyX963");
    if (!installId || !installToken || !publicKeyX963) return std::nullopt;
    return BackendInstallIdentity{.installId = *installId, .installToken = *installToken, .publicKeyX963 = *publicKeyX963};
}

}  // namespace corvaline
