#pragma once

// The platform's identifier of this machine, in the 8-4-4-4-12 form.
//
// Read from the machine identity file ("/etc/machine-id": 32 hexadecimal digits), or where a
// system has none from the message bus's copy ("/var/lib/dbus/machine-id"). Absent when no file
// holds such an identity.

#include <optional>
#include <span>
#include <string>

namespace corvaline::crypto {

std::optional<std::string> platformUUID();
std::optional<std::string> platformUUID(const std::string& machineIdentityPath);
// The identity of the first file of `machineIdentityPaths` that holds one.
std::optional<std::string> platformUUID(std::span<const std::string> machineIdentityPaths);

}  // namespace corvaline::crypto
