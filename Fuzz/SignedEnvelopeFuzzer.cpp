// Signed envelopes from the backend and the Base64 texts inside them. An envelope decodes
// and encodes again to the same envelope; Base64 that decodes encodes back to text that
// decodes to the same bytes; verifying an envelope from outside ends in its payload or one of its errors.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Backend/BackendBase64.h"
#include "Backend/BackendSignedEnvelopeVerifier.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Crypto/Base64.h"
#include "Platform/Crypto/CryptoError.h"

using namespace corvaline;

// A backend key of the process, so that verification goes past the key to the signature.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("CORVALINE_BACKEND_PUBLIC_KEY_BASE64",
             "BL2gegFlm4ACwmvr1gg5/O2bPpGWIHnWbpaDBBioaD2HpbrcQx5GACydgc8CUfyYWM/FdIv0mzHNp9rTyggWK7M=", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::text(data, size);

    if (auto bytes = crypto::base64Decoded(input)) {
        const std::string encoded = crypto::base64Encoded(*bytes);
        CORVALINE_FUZZ_CHECK(encoded.size() == input.size());
        auto again = crypto::base64Decoded(encoded);
        CORVALINE_FUZZ_CHECK(again && *again == *bytes);
    }
    if (auto bytes = decodeBase64URL(input)) {
        // The URL-safe form without padding is the one canonical form of those bytes.
        auto again = decodeBase64URL(base64URLEncodedWithoutPadding(*bytes));
        CORVALINE_FUZZ_CHECK(again && *again == *bytes);
    }

    std::optional<BackendSignedEnvelope> envelope = BackendSignedEnvelope::decodeJSON(input);
    if (!envelope) return 0;
    std::optional<BackendSignedEnvelope> again = BackendSignedEnvelope::decodeJSON(envelope->encodedJSON());
    CORVALINE_FUZZ_CHECK(again && *again == *envelope);
    try {
        (void)BackendSignedEnvelopeVerifier::verifiedPayload(*envelope);
    } catch (const BackendSignedEnvelopeVerifier::VerificationError&) {
    } catch (const crypto::CryptoError&) {
    }
    return 0;
}
