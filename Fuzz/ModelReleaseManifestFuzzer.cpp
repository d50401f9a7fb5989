// The model release manifest: a decoded manifest holds only what its own rules allow (file
// names that stay inside the release's directory, 64 lower-case hexadecimal digits, sizes
// whose sum is a signed 64-bit count), and a refused one says why.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "Fuzz/FuzzSupport.h"
#include "Platform/Model/ModelReleaseManifest.h"

using corvaline::ModelReleaseManifest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    std::optional<ModelReleaseManifest> manifest = ModelReleaseManifest::decode(corvaline::fuzz::text(data, size), &error);
    if (!manifest) {
        CORVALINE_FUZZ_CHECK(!error.empty());
        return 0;
    }
    CORVALINE_FUZZ_CHECK(!manifest->files().empty());
    uint64_t total = 0;
    for (const auto& file : manifest->files()) {
        CORVALINE_FUZZ_CHECK(ModelReleaseManifest::isPlainName(file.name));
        CORVALINE_FUZZ_CHECK(file.sha256.size() == 64);
        CORVALINE_FUZZ_CHECK(file.sha256.find_first_not_of("0123456789abcdef") == std::string::npos);
        CORVALINE_FUZZ_CHECK(file.size <= uint64_t(std::numeric_limits<int64_t>::max()) - total);
        total += file.size;
    }
    CORVALINE_FUZZ_CHECK(manifest->totalSize() == total);
    return 0;
}
