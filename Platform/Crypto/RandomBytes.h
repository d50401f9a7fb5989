#pragma once

// Bytes from the cryptographically secure random source. A source that cannot
// deliver ends the process: a weak key or nonce must never be handed out.

#include <cstddef>

#include "Platform/Crypto/Bytes.h"

namespace corvaline::crypto {

Bytes randomBytes(std::size_t count);

}  // namespace corvaline::crypto
