#include "Platform/Network/URLComponents.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

TEST(URLComponentsTest, TakesTheURLApartAsWritten) {
    const auto url = URLComponents::parse("HTTPS://Someone@Mail.Example:8443/u/./0/?q=1&r#inbox/7?x");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->user(), "Someone");
    EXPECT_EQ(url->host(), "Mail.Example");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/u/./0/");
    EXPECT_EQ(url->query(), "q=1&r");
    EXPECT_EQ(url->fragment(), "inbox/7?x");

    const auto bare = URLComponents::parse("https://h.example#top");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->path(), "");
    EXPECT_EQ(bare->query(), std::nullopt);
    EXPECT_EQ(bare->fragment(), "top");
    EXPECT_EQ(bare->port(), std::nullopt);
    EXPECT_EQ(URLComponents::parse("https://[fe80::1]:80/")->host(), "fe80::1");
    EXPECT_EQ(URLComponents::parse("https://h%2Eexample/")->host(), "h.example");
}

TEST(URLComponentsTest, RefusesWhatURLReadersDisagreeOn) {
    for (const char* text : {
             "https://evil.example\\@mail.example/",  // a user to some readers, a path to others
             "https://mail.example\\evil",
             "https://mail.example:abc/",
             "https://mail.example:65536/",
             "https://a@b@mail.example/",
             "https:///mail.example/",
             "https://[mail.example]/",
             "https://mail.example/a b",
             "https://mail.example/%g0",
             "https://mail.example/%2",
             "https://mail.example/{x}",
             "https://mail.example/\x01",
             "mail.example/path",
             "",
         }) {
        EXPECT_EQ(URLComponents::parse(text), std::nullopt) << text;
    }
    EXPECT_TRUE(URLComponents::parse("https://mail.example:/"));
    EXPECT_TRUE(URLComponents::parse("https://m\xC3\xA4il.example/caf\xC3\xA9"));
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline
