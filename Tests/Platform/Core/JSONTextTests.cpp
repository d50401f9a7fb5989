#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/Core/JSONText.h"

namespace corvaline::jsontext {
namespace CORVALINE_FILE_LOCAL {

// A text that is not one JSON document is a discarded value for parse and an exception for
// parseOrThrow; a document comes back whole either way.
TEST(JSONText, ParseDiscardsWhatIsNotOneDocument) {
    for (const std::string_view text : {"", "{", "{\"a\": 1} trailing", "[1, 2,]", "nul", "{\"a\": 1}{\"b\": 2}"}) {
        EXPECT_TRUE(parse(text).is_discarded()) << text;
        EXPECT_THROW(parseOrThrow(text), nlohmann::json::parse_error) << text;
    }
    const nlohmann::json expected = {{"a", {1, 2.5, "é"}}, {"b", nullptr}};
    EXPECT_EQ(parse(R"( {"a": [1, 2.5, "é"], "b": null} )"), expected);
    EXPECT_EQ(parseOrThrow(R"({"a": [1, 2.5, "é"], "b": null})"), expected);
    // Only the view's bytes are read, not what follows them.
    const std::string_view prefix = std::string_view("[7]]]", 3);
    EXPECT_EQ(parse(prefix), nlohmann::json::array({7}));
}

// On one line by default, indented by the given width, non-ASCII characters as they are; a string
// that is not UTF-8 throws unless replaced.
TEST(JSONText, DumpIndentsAndHandlesInvalidUTF8AsAsked) {
    const nlohmann::json document = {{"a", {1, "é"}}};
    EXPECT_EQ(dump(document), R"({"a":[1,"é"]})");
    EXPECT_EQ(dump(document, 2), "{\n  \"a\": [\n    1,\n    \"é\"\n  ]\n}");
    EXPECT_EQ(dump(parse(dump(document, 4))), dump(document));

    const nlohmann::json invalid = std::string(
        "a\xFF"
        "b");
    EXPECT_THROW(dump(invalid), nlohmann::json::type_error);
    EXPECT_EQ(dump(invalid, -1, InvalidUTF8::replace),
              "\"a\xEF\xBF\xBD"
              "b\"");
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline::jsontext
