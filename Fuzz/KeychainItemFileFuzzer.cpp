// An item file of the file keychain as a disk may hold it. Reading answers a status, never
// fails otherwise; what reads as the item is written anew unchanged, and a file refused as
// not decoding is still the item (an add is refused, an update replaces it).

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sys/stat.h>

#include "Fuzz/FuzzSupport.h"
#include "Platform/Keychain/FileKeychain.h"

using namespace corvaline::keychain;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const corvaline::fuzz::ScratchDirectory scratch;
    scratch.reset();
    FileKeychain keychain(scratch.path() / "corvaline" / "keychain", "device-a");
    const GenericPasswordQuery query{.service = "com.corvaline.backend.identity", .account = "install"};
    // Make the private directories, then put the bytes where the item lives.
    const GenericPasswordQuery other{.service = "com.corvaline.backend.identity", .account = "other"};
    CORVALINE_FUZZ_CHECK(keychain.add(other, {.valueData = "x"}) == errSecSuccess);
    const auto path = keychain.itemPath(query.service, query.account);
    {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ::chmod(path.c_str(), 0600);

    CopyResult read = keychain.copyMatching(query);
    CORVALINE_FUZZ_CHECK(read.status == errSecSuccess || read.status == errSecItemNotFound || read.status == errSecDecode);
    if (read.status == errSecSuccess) {
        CORVALINE_FUZZ_CHECK(keychain.update(query, {.valueData = read.data.value_or("")}) == errSecSuccess);
        CORVALINE_FUZZ_CHECK(keychain.copyMatching(query).data == read.data);
    } else if (read.status == errSecDecode) {
        CORVALINE_FUZZ_CHECK(keychain.add(query, {.valueData = "new"}) == errSecDuplicateItem);
        CORVALINE_FUZZ_CHECK(keychain.update(query, {.valueData = "new"}) == errSecSuccess);
        CORVALINE_FUZZ_CHECK(keychain.copyMatching(query).data == "new");
    }
    return 0;
}
