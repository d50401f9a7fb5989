#include "Platform/Core/JSONText.h"

#include <nlohmann/json.hpp>

namespace corvaline::jsontext {

nlohmann::json parse(std::string_view text) {
    return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

nlohmann::json parseOrThrow(std::string_view text) {
    return nlohmann::json::parse(text);
}

std::string dump(const nlohmann::json& value, int indent, InvalidUTF8 invalid) {
    return value.dump(indent, ' ', /*ensure_ascii=*/false,
                      invalid == InvalidUTF8::replace ? nlohmann::json::error_handler_t::replace
                                                      : nlohmann::json::error_handler_t::strict);
}

}  // namespace corvaline::jsontext
