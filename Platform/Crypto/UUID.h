#pragma once

// UUIDs: 16 bytes, written in the standard 8-4-4-4-12 form.
//
//     UUID id = UUID::random();
//     std::optional<UUID> parsed = UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline::crypto {

class UUID final {
public:
    // A random (version 4) UUID.
    static UUID random();
    // Parses the 36-character form; hexadecimal digits of either case.
    static std::optional<UUID> parse(std::string_view text);

    const std::array<uint8_t, 16>& bytes() const { return bytes_; }
    // Upper-case, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string uuidString() const;

    bool operator==(const UUID&) const = default;
    auto operator<=>(const UUID&) const = default;

private:
    explicit UUID(std::array<uint8_t, 16> bytes) : bytes_(bytes) {}
    std::array<uint8_t, 16> bytes_;
};

}  // namespace corvaline::crypto
