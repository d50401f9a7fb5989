// The weights of a hub model: whatever the bytes, reading them never crashes, and a file that
// passes has tensors whose data lies inside it, each as long as its type and shape say.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "Fuzz/FuzzSupport.h"
#include "Platform/Model/Internal/SafetensorsFile.h"

using namespace corvaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    std::string error;
    const auto tensors = model::readSafetensors(bytes, &error);
    if (!tensors) {
        CORVALINE_FUZZ_CHECK(!error.empty());
        return 0;
    }
    for (const model::SafetensorsTensor& tensor : *tensors) {
        CORVALINE_FUZZ_CHECK(tensor.data.empty() || (tensor.data.data() >= bytes.data() && tensor.data.data() + tensor.data.size() <= bytes.data() + size));
        CORVALINE_FUZZ_CHECK(static_cast<uint64_t>(tensor.elementCount()) * model::elementSize(tensor.type) == tensor.data.size());
    }
    return 0;
}
