#include "Backend/Internal/BackendExchangeEnvelopes.h"

#include <nlohmann/json.hpp>

#include "Backend/BackendIdentityStoreRecords.h"
#include "Platform/Core/JSONText.h"

namespace corvaline::BackendExchangeEnvelopes {

namespace {

using BackendError = BackendIdentityStoreRecords::BackendError;

// "ok" and "error", the members both envelopes share.
struct Common {
    bool ok = false;
    std::optional<std::string> error;
};

std::optional<Common> decodedCommon(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto ok = json.find("ok");
    if (ok == json.end() || !ok->is_boolean()) return std::nullopt;
    Common common{.ok = ok->get<bool>(), .error = std::nullopt};
    if (auto error = json.find("error"); error != json.end() && !error->is_null()) {
        if (!error->is_string()) return std::nullopt;
        common.error = error->get<std::string>();
    }
    return common;
}

const std::string* stringMember(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

// The envelope of an accepting answer; otherwise throws what `failure` makes of the text.
template <class Envelope, class Accepts, class Failure>
Envelope accepted(const NetworkResponse& response, Accepts accepts, Failure failure) {
    if (!response.http) throw BackendError::invalidResponse();
    const long status = response.http->statusCode;
    const std::string statusText = "HTTP " + std::to_string(status);
    const std::optional<Envelope> envelope = Envelope::decode(response.body);
    // Outside the 2xx range "ok" is not looked at.
    if (status < 200 || status > 299) throw failure(envelope && envelope->error ? *envelope->error : statusText);
    if (!envelope) throw failure(statusText);
    if (accepts(*envelope)) return *envelope;
    throw failure(envelope->error ? *envelope->error : statusText);
}

}  // namespace

std::string RegisterRequest::encoded() const {
    const nlohmann::json body = {{"publicKeyX963", publicKeyX963},
                                 {"deviceBindingHash", deviceBindingHash},
                                 {"appVersion", appVersion},
                                 {"schemaVersion", schemaVersion}};
    return jsontext::dump(body);
}

std::string CredentialConfirmationRequest::encoded() const {
    const nlohmann::json body = {{"installId", installId},
                                 {"installToken", installToken},
                                 {"requestedCount", requestedCount},
                                 {"appVersion", appVersion},
                                 {"schemaVersion", schemaVersion}};
    return jsontext::dump(body);
}

std::optional<RegisterEnvelope> RegisterEnvelope::decode(std::string_view body) {
    const auto json = jsontext::parse(body);
    const std::optional<Common> common = decodedCommon(json);
    if (!common) return std::nullopt;
    RegisterEnvelope envelope{.ok = common->ok, .install = std::nullopt, .error = common->error};
    if (auto install = json.find("install"); install != json.end() && !install->is_null()) {
        if (!install->is_object()) return std::nullopt;
        const std::string* installId = stringMember(*install, "installId");
        const std::string* installToken = stringMember(*install, "installToken");
        if (!installId || !installToken) return std::nullopt;
        envelope.install = Install{.installId = *installId, .installToken = *installToken};
    }
    return envelope;
}

std::optional<CredentialConfirmationEnvelope> CredentialConfirmationEnvelope::decode(std::string_view body) {
    const std::optional<Common> common = decodedCommon(jsontext::parse(body));
    if (!common) return std::nullopt;
    return CredentialConfirmationEnvelope{.ok = common->ok, .error = common->error};
}

RegisterEnvelope::Install acceptedRegistration(const NetworkResponse& response) {
    const auto envelope = accepted<RegisterEnvelope>(
        response, [](const RegisterEnvelope& answer) { return answer.ok && answer.install; },
        [](std::string text) { return BackendError::registrationFailed(std::move(text)); });
    return *envelope.install;
}

void acceptConfirmation(const NetworkResponse& response) {
    (void)accepted<CredentialConfirmationEnvelope>(
        response, [](const CredentialConfirmationEnvelope& answer) { return answer.ok; },
        [](std::string text) { return BackendError::credentialConfirmationFailed(std::move(text)); });
}

}  // namespace corvaline::BackendExchangeEnvelopes
