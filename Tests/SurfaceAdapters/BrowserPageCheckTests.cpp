#include "Apps/Gmail/Extraction/GmailBrowserURLExtractor.h"
#include "Apps/Gmail/Extraction/GmailPriorMessageContextExtractor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsBrowserURLPolicy.h"
#include "SurfaceAdapters/Browser/BrowserHostURLExtractor.h"
#include "SurfaceAdapters/Browser/ChatGPTBrowserURLExtractor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

// Every page check reads the host the same way: a text that a browser would not send to the
// named host is no page of it, whatever the host's name appears next to.
TEST(BrowserPageCheckTest, HostileAndOddAddressesReadAsTheirRealHost) {
    struct Case {
        const char* label;
        std::string url;  // "%s" stands for the product's host
        bool accepted;
        bool subdomain = false;
    };
    const Case cases[] = {
        {"plain", "https://%s/x", true},
        {"upper-case host", "https://%S/x", true},
        {"bare host", "%s/x", true},
        {"user information before the host", "https://someone@%s/x", true},
        {"user and password", "https://someone:secret@%s/x", true},
        {"numeric port", "https://%s:443/x", true},
        {"empty port", "https://%s:/x", true},
        {"escaped dot in the host", "https://%e/x", true},
        {"host named as user information", "https://%s@evil.example/x", false},
        {"backslash before the at sign", "https://evil.example\\@%s/x", false},
        {"backslash after the host", "https://%s\\@evil.example/x", false},
        {"backslash as the path", "https://%s\\x", false},
        {"host in the fragment", "https://evil.example/#@%s", false},
        {"host in the query", "https://evil.example?@%s", false},
        {"two at signs", "https://a@b@%s/x", false},
        {"port that is not a number", "https://%s:abc/x", false},
        {"port out of range", "https://%s:99999/x", false},
        {"two ports", "https://%s:443:80/x", false},
        {"trailing dot", "https://%s./x", false},
        {"subdomain of it", "https://www.%s/x", false, true},
        {"it as a subdomain", "https://%s.evil.example/x", false},
        {"look-alike letter", "https://%c/x", false},
        {"IPv6 address", "https://[::1]/x", false},
        {"host in brackets", "https://[%s]/x", false},
        {"upper-case scheme", "HTTPS://%s/x", false},
        {"no authority", "https:///%s/x", false},
        {"space inside", "https://%s /x", false},
        {"broken escape", "https://%s/%zz", false},
        {"quote inside", "https://%s/\"x", false},
    };
    struct Product {
        const char* name;
        const char* host;
        bool acceptsSubdomains;
        std::function<bool(const std::string&)> accepts;
    };
    const Product products[] = {
        {"Gmail", "mail.google.com", false, [](const std::string& url) { return GmailBrowserURLExtractor::isGmailURL(url); }},
        {"ChatGPT", "chatgpt.com", false, [](const std::string& url) { return ChatGPTBrowserURLExtractor::isChatGPTURL(url); }},
        {"Docs", "docs.google.com", true,
         [](const std::string& url) {
             // A document path after the host, so that only the host decides.
             return GoogleDocsBrowserURLPolicy::documentID(url + "/document/d/ID").has_value();
         }},
    };
    for (const auto& product : products) {
        const std::string host = product.host;
        std::string escaped = host;
        escaped.replace(escaped.find('.'), 1, "%2E");
        std::string upper;
        for (char c : host) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        // The first "a" or "o" becomes a Cyrillic letter that looks the same.
        std::string lookAlike = host;
        const auto letter = lookAlike.find_first_of("ao");
        lookAlike.replace(letter, 1, lookAlike[letter] == 'a' ? "\xD0\xB0" : "\xD0\xBE");
        for (const auto& c : cases) {
            std::string url;
            for (size_t index = 0; index < c.url.size(); ++index) {
                if (c.url[index] != '%' || index + 1 == c.url.size()) {
                    url.push_back(c.url[index]);
                    continue;
                }
                switch (c.url[++index]) {
                    case 's': url += host; break;
                    case 'S': url += upper; break;
                    case 'e': url += escaped; break;
                    case 'c': url += lookAlike; break;
                    default: url.push_back('%'); url.push_back(c.url[index]);
                }
            }
            const bool expected = c.subdomain ? product.acceptsSubdomains : c.accepted;
            EXPECT_EQ(product.accepts(url), expected) << product.name << ", " << c.label << ": " << url;
        }
    }
}

TEST(BrowserPageCheckTest, NormalizedHostIsTheLowerCasedHostOfTheNormalizedURL) {
    EXPECT_EQ(BrowserHostURLExtractor::normalizedHost("  Mail.Google.com/mail\n"), "mail.google.com");
    EXPECT_EQ(BrowserHostURLExtractor::normalizedHost("http://[FE80::1]:8080/"), "fe80::1");
    EXPECT_EQ(BrowserHostURLExtractor::normalizedHost("https://xn--mil-8cd.google.com/"), "xn--mil-8cd.google.com");
    EXPECT_EQ(BrowserHostURLExtractor::normalizedHost("localhost"), std::nullopt);
    EXPECT_EQ(BrowserHostURLExtractor::normalizedHost("https://"), std::nullopt);
}

TEST(BrowserPageCheckTest, ConversationProofReadsTheParsedPathAndFragment) {
    const auto proof = GmailPriorMessageContextExtractor::conversationContinuityProof;
    EXPECT_EQ(proof("https://mail.google.com#inbox/FMfcg"), SurfaceContextContinuityProof{"#inbox/FMfcg"});
    EXPECT_EQ(proof("https://mail.google.com:443/mail/u/0/?ui=2#inbox/FMfcg"),
              SurfaceContextContinuityProof{"/mail/u/0/#inbox/FMfcg"});
    EXPECT_EQ(proof("https://evil.example\\@mail.google.com/mail/u/0/#inbox/FMfcg"), std::nullopt);
    EXPECT_EQ(proof("https://mail.google.com@evil.example/mail/u/0/#inbox/FMfcg"), std::nullopt);
    EXPECT_EQ(proof("mail.google.com/mail/u/0/#inbox/FMfcg"), std::nullopt);
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline
