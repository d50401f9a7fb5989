#include "Platform/Core/Identifiers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "Platform/Core/Regex.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

TEST(Identifiers, UUIDsAreUpperCaseVersionFourAndDistinct) {
    const std::optional<text::Regex> form =
        text::Regex::make("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    ASSERT_TRUE(form.has_value());
    std::set<std::string> seen;
    for (int index = 0; index < 1000; ++index) {
        const std::string uuid = makeUUIDString();
        EXPECT_TRUE(form->fullMatch(uuid).has_value()) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Identifiers, UUIDTextParsesInEitherCaseAndNothingElse) {
    const auto parsed = parseUUIDString("3f2504e0-4F89-41D3-9A0C-0305E82C3301");
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)[0], 0x3F);
    EXPECT_EQ((*parsed)[15], 0x01);
    EXPECT_EQ(parseUUIDString(makeUUIDString()).has_value(), true);
    for (const char* text : {"", "3F2504E0-4F89-41D3-9A0C-0305E82C330", "3F2504E0-4F89-41D3-9A0C-0305E82C33011",
                             "3F2504E04-F89-41D3-9A0C-0305E82C3301", "3F2504E0-4F89-41D3-9A0C-0305E82C330G",
                             "{3F2504E0-4F89-41D3-9A0C-0305E82C33}", " 3F2504E0-4F89-41D3-9A0C-0305E82C330"}) {
        EXPECT_FALSE(parseUUIDString(text)) << text;
    }
}

TEST(Identifiers, FNV1aHashesTheBytes) {
    const struct {
        std::string bytes;
        uint64_t hash;
    } cases[] = {
        {"", 0xcbf29ce484222325ULL},
        {"a", 0xaf63dc4c8601ec8cULL},
        {"foobar", 0x85944171f73967e8ULL},
        {"\xFF", 0xaf64724c8602eb6eULL},  // bytes are unsigned
        {"\u00E9", 0x0ac21707b7181e01ULL},
    };
    for (const auto& row : cases) EXPECT_EQ(fnv1a64(row.bytes), row.hash) << row.bytes;
}

TEST(Identifiers, HexadecimalHasNoLeadingZeros) {
    const struct {
        uint64_t value;
        const char* hex;
    } cases[] = {
        {0, "0"},
        {0xf, "f"},
        {0x10, "10"},
        {0x0ac21707b7181e01ULL, "ac21707b7181e01"},
        {0xaf63dc4c8601ec8cULL, "af63dc4c8601ec8c"},
        {UINT64_MAX, "ffffffffffffffff"},
    };
    for (const auto& row : cases) EXPECT_EQ(lowerHex64(row.value), row.hex);
}

}  // namespace
}  // namespace corvaline
