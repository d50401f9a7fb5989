#pragma once

// A generic error in the operating system's status domain, carrying the status as its code.

#include <stdexcept>
#include <string>

#include "Platform/Keychain/Keychain.h"

namespace corvaline::keychain {

class OSStatusError final : public std::runtime_error {
public:
    explicit OSStatusError(OSStatus code)
        : std::runtime_error("The operation couldn't be completed. (OSStatus error " + std::to_string(code) + ".)"),
          code_(code) {}

    OSStatus code() const { return code_; }
    bool operator==(const OSStatusError& other) const { return code_ == other.code_; }

private:
    OSStatus code_;
};

}  // namespace corvaline::keychain
