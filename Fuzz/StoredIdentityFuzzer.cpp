// The backend identity record inside its keychain item. A record that decodes encodes and
// decodes again to the same record (or is refused as a text JSON cannot carry, with the
// identity store's own error); its key text is judged without failing.

#include <cstddef>
#include <cstdint>

#include "Backend/BackendIdentityStore.h"
#include "Fuzz/FuzzSupport.h"

using namespace corvaline;
using BackendIdentityStoreRecords::StoredIdentity;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<StoredIdentity> identity = StoredIdentity::decodeJSON(fuzz::text(data, size));
    if (!identity) return 0;
    std::string encoded;
    try {
        encoded = identity->encodedJSON();
    } catch (const BackendIdentityStoreRecords::BackendIdentityEncodingError&) {
        return 0;
    }
    CORVALINE_FUZZ_CHECK(StoredIdentity::decodeJSON(encoded) == identity);
    if (auto key = BackendIdentityStore::decodePrivateKeyRaw(identity->privateKeyRaw)) {
        (void)BackendIdentityStore::hasUsablePrivateKey(*identity);
    }
    (void)BackendIdentityStore::isRegistered(*identity);
    return 0;
}
