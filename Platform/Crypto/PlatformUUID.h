#pragma once

// The platform's identifier of this machine, in the 8-4-4-4-12 form.
//
// Read from the machine identity file ("/etc/machine-id": 32 hexadecimal digits).
// Absent when the file is missing or does not hold such an identity.

#include <optional>
#include <string>

namespace corvaline::crypto {

std::optional<std::string> platformUUID();
std::optional<std::string> platformUUID(const std::string& machineIdentityPath);

} // namespace corvaline::crypto
