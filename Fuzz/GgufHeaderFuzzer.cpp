// The header of a GGUF model file, read before anything maps its weights. Whatever the bytes,
// reading them never crashes; a file that passes has at least one tensor, and every tensor's data
// lies inside the file, after the header.

#include <cstddef>
#include <cstdint>
#include <span>

#include "Fuzz/FuzzSupport.h"
#include "Platform/Model/Internal/GgufFile.h"

using namespace corvaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    std::string error;
    const auto facts = model::inspectGguf(bytes, &error);
    if (!facts) {
        CORVALINE_FUZZ_CHECK(!error.empty());
        return 0;
    }
    CORVALINE_FUZZ_CHECK(facts->tensorCount > 0);
    CORVALINE_FUZZ_CHECK(facts->dataOffset <= facts->dataEnd);
    CORVALINE_FUZZ_CHECK(facts->dataEnd <= size);
    return 0;
}
