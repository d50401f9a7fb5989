#include "Backend/BackendSignedEnvelopeVerifier.h"

#include <nlohmann/json.hpp>

#include "Backend/BackendBase64.h"
#include "Backend/BackendConfiguration.h"
#include "Platform/Core/JSONText.h"
#include "Platform/Crypto/P256.h"

namespace corvaline {

std::string BackendSignedEnvelope::encodedJSON() const {
    return jsontext::dump(nlohmann::json{{"payload", payload}, {"signature", signature}});
}

std::optional<BackendSignedEnvelope> BackendSignedEnvelope::decodeJSON(std::string_view data) {
    const auto json = jsontext::parse(data);
    if (!json.is_object()) return std::nullopt;
    auto payload = json.find("payload");
    auto signature = json.find("signature");
    if (payload == json.end() || signature == json.end() || !payload->is_string() || !signature->is_string()) {
        return std::nullopt;
    }
    return BackendSignedEnvelope{.payload = payload->get<std::string>(), .signature = signature->get<std::string>()};
}

const char* BackendSignedEnvelopeVerifier::VerificationError::what() const noexcept {
    switch (value_) {
        case Case::publicKeyMissing: return "publicKeyMissing";
        case Case::invalidEnvelope: return "invalidEnvelope";
        case Case::invalidSignature: return "invalidSignature";
    }
    return "invalidEnvelope";
}

crypto::Bytes BackendSignedEnvelopeVerifier::verifiedPayload(const BackendSignedEnvelope& envelope) {
    const auto keyData = BackendConfiguration::backendSigningPublicKeyData();
    if (!keyData) throw VerificationError::publicKeyMissing();
    auto payload = decodeBase64URL(envelope.payload);
    if (!payload) throw VerificationError::invalidEnvelope();
    const auto signatureBytes = decodeBase64URL(envelope.signature);
    if (!signatureBytes) throw VerificationError::invalidEnvelope();
    // The form is told by its length: a raw key's x may itself begin with the byte 0x04.
    const auto key = keyData->size() == 65 ? crypto::P256VerifyingKey::fromX963Representation(*keyData)
                                           : crypto::P256VerifyingKey::fromRawRepresentation(*keyData);
    const auto signature = crypto::P256Signature::fromRawRepresentation(*signatureBytes);
    if (!key.isValidSignature(signature, *payload)) throw VerificationError::invalidSignature();
    return std::move(*payload);
}

BackendSignedEnvelopeVerifier::VerificationError BackendSignedEnvelopeVerifier::VerificationError::publicKeyMissing() {
    return VerificationError(Case::publicKeyMissing);
}

BackendSignedEnvelopeVerifier::VerificationError BackendSignedEnvelopeVerifier::VerificationError::invalidEnvelope() {
    return VerificationError(Case::invalidEnvelope);
}

BackendSignedEnvelopeVerifier::VerificationError BackendSignedEnvelopeVerifier::VerificationError::invalidSignature() {
    return VerificationError(Case::invalidSignature);
}

}  // namespace corvaline
