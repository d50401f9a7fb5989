// A preference value in a domain file's JSON, and back.

#include "Platform/Preferences/Internal/PreferenceCoding.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace corvaline::preferencecoding {

using nlohmann::json;

namespace {

constexpr std::string_view hexDigits = "0123456789abcdef";

std::string hex(const PreferenceData& data) {
    std::string out;
    out.reserve(data.size() * 2);
    for (std::uint8_t byte : data) {
        out.push_back(hexDigits[byte >> 4]);
        out.push_back(hexDigits[byte & 0xF]);
    }
    return out;
}

std::optional<PreferenceData> fromHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        auto position = hexDigits.find(c);
        return position == std::string_view::npos ? -1 : static_cast<int>(position);
    };
    PreferenceData out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return out;
}

}  // namespace

json encode(const PreferenceValue& value) {
    struct Encoder {
        json operator()(bool flag) const { return flag; }
        json operator()(int64_t integer) const { return integer; }
        json operator()(double real) const {
            if (std::isfinite(real)) return real;
            // JSON has no non-finite numbers; keep them in an object of their own.
            return json{{"real", std::isnan(real) ? "nan" : (real > 0 ? "inf" : "-inf")}};
        }
        json operator()(const std::string& text) const { return text; }
        json operator()(const PreferenceData& data) const { return json{{"data", hex(data)}}; }
        json operator()(Date date) const { return json{{"date", date.secondsSince1970}}; }
    };
    return std::visit(Encoder{}, value);
}

std::optional<PreferenceValue> decode(const json& value) {
    if (value.is_boolean()) return PreferenceValue(value.get<bool>());
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
            return std::nullopt;
        }
        return PreferenceValue(value.get<int64_t>());
    }
    if (value.is_number_float()) return PreferenceValue(value.get<double>());
    if (value.is_string()) return PreferenceValue(value.get<std::string>());
    if (value.is_object() && value.size() == 1) {
        if (auto data = value.find("data"); data != value.end() && data->is_string()) {
            if (auto bytes = fromHex(data->get_ref<const std::string&>())) return PreferenceValue(std::move(*bytes));
        }
        if (auto date = value.find("date"); date != value.end() && date->is_number()) {
            return PreferenceValue(Date{.secondsSince1970 = date->get<double>()});
        }
        if (auto real = value.find("real"); real != value.end() && real->is_string()) {
            const std::string& name = real->get_ref<const std::string&>();
            if (name == "nan") return PreferenceValue(std::numeric_limits<double>::quiet_NaN());
            if (name == "inf") return PreferenceValue(std::numeric_limits<double>::infinity());
            if (name == "-inf") return PreferenceValue(-std::numeric_limits<double>::infinity());
        }
    }
    return std::nullopt;
}

}  // namespace corvaline::preferencecoding
