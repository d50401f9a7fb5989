#pragma once

#include <exception>
#include <string>
#include <variant>

namespace corvaline {

// What downloadModels() and repairModels() throw.
class ModelDownloadError final : public std::exception {
public:
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    struct Failed {
        std::string modelName;
        std::string message;
        bool operator==(const Failed&) const = default;
    };

    static ModelDownloadError cancelled();
    static ModelDownloadError failed(std::string modelName, std::string message);

    const std::variant<Cancelled, Failed>& value() const { return value_; }
    bool isCancelled() const { return std::holds_alternative<Cancelled>(value_); }
    // The text shown to the user.
    const std::string& localizedDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const ModelDownloadError& other) const { return value_ == other.value_; }

private:
    explicit ModelDownloadError(std::variant<Cancelled, Failed> value);
    std::variant<Cancelled, Failed> value_;
    std::string description_;
};

}  // namespace corvaline
