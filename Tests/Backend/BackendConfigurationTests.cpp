#include <gtest/gtest.h>

#include "Backend/BackendConfiguration.h"
#include "Tests/Backend/BackendTestSupport.h"
#include "Platform/Core/MainBundle.h"
#include "Platform/Crypto/Base64.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace backend_testing;

TEST(BackendConfigurationTests, TheProductionURLIsHTTPSOnTheAPIPath) {
    const std::string& url = BackendConfiguration::productionApiBaseURL();
    EXPECT_TRUE(url.starts_with("https://"));
    EXPECT_TRUE(url.ends_with("/api"));
    EXPECT_EQ(BackendConfiguration::apiBaseURL(), url);
    EXPECT_EQ(BackendConfiguration::productionIdentityKeychainAccount, "install");
    EXPECT_EQ(BackendConfiguration::identityKeychainAccount(url), "install");
}

TEST(BackendConfigurationTests, ScopingKeepsTheBareNameOnlyForTheProductionURL) {
    const std::string production = BackendConfiguration::productionApiBaseURL();  // https://corvaline.example/api
    const std::string host = "corvaline.example";
    for (const std::string& url : std::vector<std::string>{production, "HTTPS://CORVALINE.EXAMPLE/api", "https://" + host + "/api/",
                                                           "https://" + host + "//api", "https://" + host + "/api//", "https://" + host + "//api//",
                                                           "https://" + host + "/api?cache=no", "https://" + host + "/api#top",
                                                           "https://" + host + "/api/?a=1#b"}) {
        EXPECT_EQ(BackendConfiguration::identityKeychainAccount(url), "install") << url;
        EXPECT_EQ(BackendConfiguration::scopedLocalStorageKey("analytics.state", url), "analytics.state") << url;
    }

    // Each differs in host, port, scheme or path (letter case of the path counts).
    const std::pair<std::string, std::string> scoped[] = {
        {"https://staging." + host + "/api", "https://staging." + host + "/api"},
        {"https://" + host + ":8443/api", "https://" + host + ":8443/api"},
        {"http://" + host + "/api", "http://" + host + "/api"},
        {"https://" + host + "/API", "https://" + host + "/API"},
        {"https://" + host + "/v2/api/", "https://" + host + "/v2/api"},
        {"HTTPS://User:Secret@Staging." + host + ":8443//Api/?q#f", "https://User:Secret@staging." + host + ":8443/Api"},
        {"https://other.example/", "https://other.example"},
        {"https://exa mple.com/api", "https://exa mple.com/api"},  // not a URL: hashed as written
    };
    for (const auto& [url, normalized] : scoped) {
        EXPECT_EQ(BackendConfiguration::normalizedIdentityAPIBaseURL(url), normalized) << url;
        const std::string suffix = openSSLSHA256Hex(normalized).substr(0, 16);
        EXPECT_EQ(BackendConfiguration::identityKeychainAccount(url), "install-" + suffix) << url;
        EXPECT_EQ(BackendConfiguration::scopedKeychainAccount("other", url), "other-" + suffix) << url;
        EXPECT_EQ(BackendConfiguration::scopedLocalStorageKey("", url), "-" + suffix) << url;
    }
    EXPECT_EQ(BackendConfiguration::identityKeychainAccount("https://STAGING." + host + "/api/"),
              BackendConfiguration::identityKeychainAccount("https://staging." + host + "/api?x"));
}

TEST(BackendConfigurationTests, ThePublicKeyIsReadInEveryBase64FormAndABlankVariableHidesTheBundleKey) {
    const crypto::Bytes key = OpenSSLSigner().publicX963();
    const std::string standard = crypto::base64Encoded(key);  // 65 bytes: ends in "="
    ASSERT_TRUE(standard.ends_with("="));
    const std::string urlSafe = base64URLEncodedWithoutPadding(key);
    const std::string bundleKey = crypto::base64Encoded(crypto::Bytes(64, 7));

    struct Case {
        std::optional<std::string> environment;
        std::optional<BundleInfoValue> bundle;
        std::optional<crypto::Bytes> expected;
    };
    const Case cases[] = {
        {urlSafe, std::nullopt, key},
        {standard, std::nullopt, key},
        {"  \n" + urlSafe + "\t\n", std::nullopt, key},
        {std::nullopt, urlSafe, key},
        {std::nullopt, "\n" + standard + " ", key},
        {urlSafe, bundleKey, key},      // the environment wins
        {"", bundleKey, std::nullopt},  // blank variable: no key, the bundle is not consulted
        {"   \n", bundleKey, std::nullopt},
        {std::nullopt, bundleKey, crypto::Bytes(64, 7)},
        {std::nullopt, std::string(), std::nullopt},
        {std::nullopt, int64_t(42), std::nullopt},  // not a text
        {std::nullopt, std::nullopt, std::nullopt},
        {"not*base64!", std::nullopt, std::nullopt},
        {std::nullopt, "A", std::nullopt},
    };
    for (const auto& testCase : cases) {
        ScopedEnvironment environment("CORVALINE_BACKEND_PUBLIC_KEY_BASE64", testCase.environment);
        BundleInfoDictionary info;
        if (testCase.bundle) info.emplace("CorvalineBackendPublicKeyBase64", *testCase.bundle);
        ScopedMainBundleInfo bundle(info);
        EXPECT_EQ(BackendConfiguration::backendSigningPublicKeyData(), testCase.expected)
            << (testCase.environment ? "env '" + *testCase.environment + "'" : "no env");
    }
}

}  // namespace
}  // namespace corvaline
