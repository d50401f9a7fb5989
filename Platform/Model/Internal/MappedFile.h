#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace corvaline::model {

// A whole file mapped read-only; the mapping lives as long as the object.
class MappedFile final {
public:
    // Absent when the file cannot be opened or mapped; `error` then says why.
    static std::optional<MappedFile> open(const std::string& path, std::string* error = nullptr);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::byte> bytes() const { return {static_cast<const std::byte*>(address_), size_}; }

private:
    MappedFile(void* address, size_t size) : address_(address), size_(size) {}
    void* address_ = nullptr;
    size_t size_ = 0;
};

}  // namespace corvaline::model
