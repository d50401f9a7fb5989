#pragma once

// The error of key and signature construction. Its message names what was
// wrong with the input, never the input itself.

#include <stdexcept>
#include <string>

namespace corvaline::crypto {

class CryptoError final : public std::runtime_error {
public:
    enum class Kind { incorrectKeySize,
                      invalidKey,
                      incorrectParameterSize,
                      underlyingCoreCryptoError };

    explicit CryptoError(Kind kind);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

}  // namespace corvaline::crypto
