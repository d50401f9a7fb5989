#pragma once

// JSON documents to and from text. The parser and the serializer are the larger part of the JSON
// library's code; compiled here once, the sources that read and write documents compile only the
// document type's own operations. Include <nlohmann/json.hpp> to build or read the documents.

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace corvaline::jsontext {

// The document `text` holds, or a discarded value (`is_discarded()`) where `text` is not JSON.
nlohmann::json parse(std::string_view text);
// As parse, but a text that is not JSON throws nlohmann::json::parse_error.
nlohmann::json parseOrThrow(std::string_view text);

// What dump does with a string that is not valid UTF-8.
enum class InvalidUTF8 {
    fail,     // throws nlohmann::json::type_error
    replace,  // writes U+FFFD in place of each invalid sequence
};

// `value` as JSON text: on one line where `indent` is negative, else one member per line indented
// by `indent` spaces for each level. Strings keep their non-ASCII characters.
std::string dump(const nlohmann::json& value, int indent = -1, InvalidUTF8 invalid = InvalidUTF8::fail);

}  // namespace corvaline::jsontext
