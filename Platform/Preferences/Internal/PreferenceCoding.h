#pragma once

// A preference value as a domain file holds it (UserDefaults+Coding.cpp): booleans, integers,
// finite reals and texts as themselves; data as {"data": hex}, dates as {"date": seconds since
// 1970} and non-finite reals as {"real": "nan" | "inf" | "-inf"}. Anything else decodes to nothing.

#include "Platform/Preferences/UserDefaults.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace corvaline::preferencecoding {

nlohmann::json encode(const PreferenceValue& value);
std::optional<PreferenceValue> decode(const nlohmann::json& value);

}  // namespace corvaline::preferencecoding
