#include "Platform/Model/Internal/SafetensorsFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "Platform/Core/JSONText.h"

namespace corvaline::model {

namespace {

struct TypeName {
    SafetensorsType type;
    std::string_view name;
    size_t size;
};

constexpr std::array<TypeName, 15> typeNames{{
    {SafetensorsType::boolean, "BOOL", 1},
    {SafetensorsType::u8, "U8", 1},
    {SafetensorsType::i8, "I8", 1},
    {SafetensorsType::i16, "I16", 2},
    {SafetensorsType::u16, "U16", 2},
    {SafetensorsType::f16, "F16", 2},
    {SafetensorsType::bf16, "BF16", 2},
    {SafetensorsType::i32, "I32", 4},
    {SafetensorsType::u32, "U32", 4},
    {SafetensorsType::f32, "F32", 4},
    {SafetensorsType::f64, "F64", 8},
    {SafetensorsType::i64, "I64", 8},
    {SafetensorsType::u64, "U64", 8},
    {SafetensorsType::f8e4m3, "F8_E4M3", 1},
    {SafetensorsType::f8e5m2, "F8_E5M2", 1},
}};

// The format's own bound on the header: past it a file is refused before its JSON is parsed.
constexpr uint64_t maximumHeaderBytes = 100'000'000;
// A tensor of more dimensions than this is not a model's weight.
constexpr size_t maximumDimensions = 8;

bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

std::optional<uint64_t> unsignedValue(const nlohmann::json& value) {
    if (!value.is_number_unsigned()) return std::nullopt;
    return value.get<uint64_t>();
}

// One entry of the header, checked against the `dataSize` bytes after it.
bool readEntry(const std::string& name, const nlohmann::json& entry, std::span<const std::byte> data,
               SafetensorsTensor& tensor, std::string* error) {
    const std::string quoted = "the tensor \"" + name + "\"";
    if (!entry.is_object()) return fail(error, quoted + " is not described by an object");
    for (const auto& [key, value] : entry.items()) {
        if (key != "dtype" && key != "shape" && key != "data_offsets") return fail(error, quoted + " has an unknown field \"" + key + "\"");
    }
    const auto dtype = entry.find("dtype");
    const auto shape = entry.find("shape");
    const auto offsets = entry.find("data_offsets");
    if (dtype == entry.end() || shape == entry.end() || offsets == entry.end()) {
        return fail(error, quoted + " lacks its type, shape or data offsets");
    }
    if (!dtype->is_string()) return fail(error, quoted + " has a type that is not a name");
    const auto known = std::find_if(typeNames.begin(), typeNames.end(),
                                    [&](const TypeName& t) { return t.name == dtype->get_ref<const std::string&>(); });
    if (known == typeNames.end()) return fail(error, quoted + " has an unknown type \"" + dtype->get<std::string>() + "\"");
    tensor.name = name;
    tensor.type = known->type;
    if (!shape->is_array() || shape->size() > maximumDimensions) return fail(error, quoted + " has a shape that is not a short list of sizes");
    uint64_t count = 1;
    for (const nlohmann::json& dimension : *shape) {
        const std::optional<uint64_t> size = unsignedValue(dimension);
        if (!size || *size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return fail(error, quoted + " has a dimension that is not a size");
        }
        if (__builtin_mul_overflow(count, *size, &count)) return fail(error, quoted + " is too large");
        tensor.shape.push_back(static_cast<int64_t>(*size));
    }
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, static_cast<uint64_t>(known->size), &bytes) ||
        count > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return fail(error, quoted + " is too large");
    }
    if (!offsets->is_array() || offsets->size() != 2) return fail(error, quoted + " has data offsets that are not a pair");
    const std::optional<uint64_t> begin = unsignedValue((*offsets)[0]);
    const std::optional<uint64_t> end = unsignedValue((*offsets)[1]);
    if (!begin || !end || *begin > *end) return fail(error, quoted + " has data offsets that are not an ordered pair of sizes");
    if (*end > data.size()) return fail(error, quoted + " ends after the file does");
    if (*end - *begin != bytes) {
        return fail(error, quoted + " holds " + std::to_string(*end - *begin) + " bytes where its type and shape need " +
                               std::to_string(bytes));
    }
    tensor.data = data.subspan(static_cast<size_t>(*begin), static_cast<size_t>(bytes));
    return true;
}

}  // namespace

std::string_view name(SafetensorsType type) {
    for (const TypeName& known : typeNames) {
        if (known.type == type) return known.name;
    }
    return "";
}

size_t elementSize(SafetensorsType type) {
    for (const TypeName& known : typeNames) {
        if (known.type == type) return known.size;
    }
    return 0;
}

int64_t SafetensorsTensor::elementCount() const {
    int64_t count = 1;
    for (int64_t dimension : shape) count *= dimension;
    return count;
}

std::optional<std::vector<SafetensorsTensor>> readSafetensors(std::span<const std::byte> bytes, std::string* error) {
    if (bytes.size() < 8) {
        fail(error, "the file is too short to hold a header");
        return std::nullopt;
    }
    uint64_t headerBytes = 0;
    for (int i = 7; i >= 0; --i) headerBytes = (headerBytes << 8) | static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
    if (headerBytes > maximumHeaderBytes || headerBytes > bytes.size() - 8) {
        fail(error, "the header's length is larger than the file or the format allows");
        return std::nullopt;
    }
    const std::string_view headerText(reinterpret_cast<const char*>(bytes.data()) + 8, static_cast<size_t>(headerBytes));
    const nlohmann::json header = jsontext::parse(headerText);
    if (header.is_discarded() || !header.is_object()) {
        fail(error, "the header is not a JSON object");
        return std::nullopt;
    }
    const std::span<const std::byte> data = bytes.subspan(8 + static_cast<size_t>(headerBytes));
    std::vector<SafetensorsTensor> tensors;
    for (const auto& [key, value] : header.items()) {
        if (key == "__metadata__") {
            if (!value.is_object()) {
                fail(error, "the header's metadata is not an object");
                return std::nullopt;
            }
            continue;
        }
        SafetensorsTensor tensor;
        if (!readEntry(key, value, data, tensor, error)) return std::nullopt;
        tensors.push_back(std::move(tensor));
    }
    // The tensors tile the data: sorted by where they begin, each begins where the one before
    // ends, and the last ends with the file. An overlap would let one tensor's bytes be read as
    // another's; a gap or a tail would be bytes nobody checked.
    std::vector<const SafetensorsTensor*> byStart;
    for (const SafetensorsTensor& tensor : tensors) byStart.push_back(&tensor);
    std::sort(byStart.begin(), byStart.end(), [](const SafetensorsTensor* a, const SafetensorsTensor* b) {
        return a->data.data() != b->data.data() ? a->data.data() < b->data.data() : a->data.size() < b->data.size();
    });
    const std::byte* expected = data.data();
    for (const SafetensorsTensor* tensor : byStart) {
        if (tensor->data.data() != expected) {
            fail(error, "the tensor \"" + tensor->name + "\"" +
                            (tensor->data.data() < expected ? " overlaps another" : " leaves bytes before it that no tensor holds"));
            return std::nullopt;
        }
        expected += tensor->data.size();
    }
    if (expected != data.data() + data.size()) {
        fail(error, "the file is " + std::to_string(bytes.size()) + " bytes long where its header accounts for " +
                        std::to_string(static_cast<uint64_t>(expected - bytes.data())));
        return std::nullopt;
    }
    return tensors;
}

std::optional<SafetensorsFile> SafetensorsFile::open(const std::string& path, std::string* error) {
    auto mapped = MappedFile::open(path, error);
    if (!mapped) return std::nullopt;
    auto tensors = readSafetensors(mapped->bytes(), error);
    if (!tensors) return std::nullopt;
    return SafetensorsFile(std::move(*mapped), std::move(*tensors));
}

}  // namespace corvaline::model
