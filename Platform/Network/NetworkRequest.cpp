#include "Platform/Network/NetworkRequest.h"

#include <algorithm>

namespace corvaline {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::optional<std::string> NetworkHTTPHeaders::value(std::string_view name) const {
    for (const Field& field : fields_) {
        if (sameName(field.first, name)) return field.second;
    }
    return std::nullopt;
}

void NetworkHTTPHeaders::setValue(std::string name, std::string value) {
    auto found = std::find_if(fields_.begin(), fields_.end(), [&](const Field& field) { return sameName(field.first, name); });
    if (found == fields_.end()) {
        fields_.emplace_back(std::move(name), std::move(value));
        return;
    }
    found->second = std::move(value);
    // Later fields of the same name would contradict the one just set.
    fields_.erase(std::remove_if(std::next(found), fields_.end(), [&](const Field& field) { return sameName(field.first, name); }),
                  fields_.end());
}

void NetworkHTTPHeaders::add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

void NetworkHTTPHeaders::remove(std::string_view name) {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(), [&](const Field& field) { return sameName(field.first, name); }),
                  fields_.end());
}

}  // namespace corvaline
