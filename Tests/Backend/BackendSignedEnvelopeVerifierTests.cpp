#include <gtest/gtest.h>

#include "Backend/BackendSignedEnvelopeVerifier.h"
#include "Tests/Backend/BackendTestSupport.h"
#include "Platform/Core/MainBundle.h"
#include "Platform/Crypto/Base64.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace backend_testing;
using VerificationError = BackendSignedEnvelopeVerifier::VerificationError;

// Bytes whose Base64 uses "+" and "/" (and so "-" and "_" in the URL-safe form).
const crypto::Bytes payloadBytes = {0xfb, 0xff, 0xbf, '{', '"', 'q', '"', ':', '1', '}', 0xfe};

std::string standardUnpadded(const crypto::Bytes& bytes) {
    std::string text = crypto::base64Encoded(bytes);
    while (text.ends_with('=')) text.pop_back();
    return text;
}

VerificationError::Case failureOf(const BackendSignedEnvelope& envelope) {
    try {
        (void)BackendSignedEnvelopeVerifier::verifiedPayload(envelope);
    } catch (const VerificationError& error) {
        return error.value();
    }
    ADD_FAILURE() << "verified";
    return VerificationError::Case::publicKeyMissing;
}

class BackendSignedEnvelopeVerifierTests : public ::testing::Test {
protected:
    OpenSSLSigner backend;
    crypto::Bytes signature = backend.sign(payloadBytes);
    ScopedEnvironment noVariable{"CORVALINE_BACKEND_PUBLIC_KEY_BASE64", std::nullopt};
};

TEST_F(BackendSignedEnvelopeVerifierTests, VerifiesWithEitherKeyFormAndEitherAlphabet) {
    const crypto::Bytes x963 = backend.publicX963();
    const crypto::Bytes raw(x963.begin() + 1, x963.end());
    const BackendSignedEnvelope envelopes[] = {
        {.payload = base64URLEncodedWithoutPadding(payloadBytes), .signature = base64URLEncodedWithoutPadding(signature)},
        {.payload = crypto::base64Encoded(payloadBytes), .signature = crypto::base64Encoded(signature)},
        {.payload = standardUnpadded(payloadBytes), .signature = standardUnpadded(signature)},
    };
    ASSERT_NE(envelopes[0].payload, envelopes[1].payload);
    for (const crypto::Bytes& key : {x963, raw}) {
        ScopedMainBundleInfo bundle({{"CorvalineBackendPublicKeyBase64", crypto::base64Encoded(key)}});
        for (const auto& envelope : envelopes) {
            EXPECT_EQ(BackendSignedEnvelopeVerifier::verifiedPayload(envelope), payloadBytes) << envelope.payload;
        }
    }
    ScopedEnvironment variable("CORVALINE_BACKEND_PUBLIC_KEY_BASE64", base64URLEncodedWithoutPadding(raw));
    EXPECT_EQ(BackendSignedEnvelopeVerifier::verifiedPayload(envelopes[0]), payloadBytes);
}

// A raw key is x‖y, and x begins with the byte 0x04 for one key in 256: it is still a raw key.
TEST_F(BackendSignedEnvelopeVerifierTests, ARawKeyWhoseFirstByteIsThePointPrefixIsStillARawKey) {
    std::optional<OpenSSLSigner> signer;
    for (int attempt = 0; attempt < 20'000; ++attempt) {
        signer.emplace();
        if (signer->publicX963()[1] == 0x04) break;
    }
    const crypto::Bytes x963 = signer->publicX963();
    ASSERT_EQ(x963[1], 0x04);
    const crypto::Bytes raw(x963.begin() + 1, x963.end());
    const BackendSignedEnvelope envelope{.payload = base64URLEncodedWithoutPadding(payloadBytes),
                                         .signature = base64URLEncodedWithoutPadding(signer->sign(payloadBytes))};
    ScopedMainBundleInfo bundle({{"CorvalineBackendPublicKeyBase64", crypto::base64Encoded(raw)}});
    EXPECT_EQ(BackendSignedEnvelopeVerifier::verifiedPayload(envelope), payloadBytes);
}

TEST_F(BackendSignedEnvelopeVerifierTests, RefusesChangedPayloadsForeignCharactersAndAMissingKey) {
    ScopedMainBundleInfo bundle({{"CorvalineBackendPublicKeyBase64", crypto::base64Encoded(backend.publicX963())}});
    const BackendSignedEnvelope good{.payload = base64URLEncodedWithoutPadding(payloadBytes),
                                     .signature = base64URLEncodedWithoutPadding(signature)};
    crypto::Bytes changed = payloadBytes;
    changed[4] = '\'';
    EXPECT_EQ(failureOf({.payload = base64URLEncodedWithoutPadding(changed), .signature = good.signature}),
              VerificationError::Case::invalidSignature);
    EXPECT_EQ(failureOf({.payload = good.payload + "*", .signature = good.signature}), VerificationError::Case::invalidEnvelope);
    EXPECT_EQ(failureOf({.payload = good.payload, .signature = "*" + good.signature.substr(1)}),
              VerificationError::Case::invalidEnvelope);
    // A signature of the wrong length, or a key of the wrong form, is the crypto layer's error.
    EXPECT_THROW(BackendSignedEnvelopeVerifier::verifiedPayload({.payload = good.payload, .signature = "AAAA"}),
                 crypto::CryptoError);
    {
        ScopedMainBundleInfo shortKey({{"CorvalineBackendPublicKeyBase64", std::string("AAAA")}});
        EXPECT_THROW(BackendSignedEnvelopeVerifier::verifiedPayload(good), crypto::CryptoError);
    }
    {
        ScopedMainBundleInfo noKey({{"CorvalineBackendPublicKeyBase64", std::string()}});
        EXPECT_EQ(failureOf(good), VerificationError::Case::publicKeyMissing);
        ScopedEnvironment blank("CORVALINE_BACKEND_PUBLIC_KEY_BASE64", " ");
        EXPECT_EQ(failureOf(good), VerificationError::Case::publicKeyMissing);
    }
    {
        ScopedEnvironment blank("CORVALINE_BACKEND_PUBLIC_KEY_BASE64", "");  // hides the bundle's key
        EXPECT_EQ(failureOf(good), VerificationError::Case::publicKeyMissing);
    }
}

TEST_F(BackendSignedEnvelopeVerifierTests, AnEmptyPayloadIsVerifiedLikeAnyOther) {
    ScopedMainBundleInfo bundle({{"CorvalineBackendPublicKeyBase64", crypto::base64Encoded(backend.publicX963())}});
    const crypto::Bytes emptySignature = backend.sign({});
    EXPECT_EQ(BackendSignedEnvelopeVerifier::verifiedPayload(
                  {.payload = "", .signature = base64URLEncodedWithoutPadding(emptySignature)}),
              crypto::Bytes{});
    EXPECT_EQ(failureOf({.payload = "", .signature = base64URLEncodedWithoutPadding(signature)}),
              VerificationError::Case::invalidSignature);
}

TEST(BackendSignedEnvelopeTests, CodesAsAJSONObjectOfPayloadAndSignature) {
    const BackendSignedEnvelope envelope{.payload = "cGF5", .signature = "c2ln"};
    EXPECT_EQ(envelope.encodedJSON(), R"({"payload":"cGF5","signature":"c2ln"})");
    EXPECT_EQ(BackendSignedEnvelope::decodeJSON(R"({"signature":"c2ln","payload":"cGF5"})"), envelope);
    EXPECT_EQ(BackendSignedEnvelope::decodeJSON(R"({"payload":"cGF5"})"), std::nullopt);
    EXPECT_EQ(BackendSignedEnvelope::decodeJSON(R"({"payload":1,"signature":"c2ln"})"), std::nullopt);
    EXPECT_EQ(std::hash<VerificationError>()(VerificationError::invalidEnvelope()),
              std::hash<VerificationError>()(VerificationError::invalidEnvelope()));
}

}  // namespace
}  // namespace corvaline
