#pragma once

// The weights a model hub publishes: a little-endian 64-bit length, that many bytes of JSON
// naming each tensor's element type, shape and byte range, then the tensors' bytes. The file
// comes from outside, so every field of the header is checked before anything is read through
// it: the ranges lie inside the data, agree with type and shape, and neither overlap nor leave
// bytes unaccounted for, and the file ends where the last tensor does. The data is not aligned
// (older files put it straight after the header): read it with memcpy, never through a cast.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Model/Internal/MappedFile.h"

namespace corvaline::model {

enum class SafetensorsType { boolean,
                             u8,
                             i8,
                             i16,
                             u16,
                             f16,
                             bf16,
                             i32,
                             u32,
                             f32,
                             f64,
                             i64,
                             u64,
                             f8e4m3,
                             f8e5m2 };

// The type's name in a header ("F32", "BF16", ...).
std::string_view name(SafetensorsType type);
size_t elementSize(SafetensorsType type);

struct SafetensorsTensor {
    std::string name;
    SafetensorsType type = SafetensorsType::f32;
    // Outermost dimension first, as the header writes it.
    std::vector<int64_t> shape;
    std::span<const std::byte> data;

    int64_t elementCount() const;
};

// The tensors of a whole safetensors file held in `bytes`, in header order; absent when the
// bytes are not one, with the reason in `error`.
std::optional<std::vector<SafetensorsTensor>> readSafetensors(std::span<const std::byte> bytes, std::string* error = nullptr);

// A safetensors file mapped read-only; its tensors' data lives as long as the object.
class SafetensorsFile final {
public:
    static std::optional<SafetensorsFile> open(const std::string& path, std::string* error = nullptr);

    const std::vector<SafetensorsTensor>& tensors() const { return tensors_; }

private:
    SafetensorsFile(MappedFile file, std::vector<SafetensorsTensor> tensors)
        : file_(std::move(file)), tensors_(std::move(tensors)) {}
    MappedFile file_;
    std::vector<SafetensorsTensor> tensors_;
};

}  // namespace corvaline::model
