#include <gtest/gtest.h>

#include "Platform/Core/MainBundle.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

TEST(MainBundleTests, TheBuiltInDictionaryCarriesTheBuildsVersion) {
    const auto shortVersion = MainBundle::string("CFBundleShortVersionString");
    ASSERT_TRUE(shortVersion);
    EXPECT_FALSE(shortVersion->empty());
    EXPECT_TRUE(MainBundle::string("CFBundleVersion"));
    EXPECT_EQ(MainBundle::string("CorvalineBackendPublicKeyBase64"), "");
    EXPECT_EQ(MainBundle::object("NoSuchKey"), std::nullopt);
}

TEST(MainBundleTests, TestsReplaceTheDictionaryForTheirScopeOnly) {
    const auto builtIn = MainBundle::infoDictionary();
    {
        ScopedMainBundleInfo info({{"CFBundleShortVersionString", std::string("9.9")}, {"CFBundleVersion", int64_t(7)}});
        EXPECT_EQ(MainBundle::string("CFBundleShortVersionString"), "9.9");
        EXPECT_EQ(MainBundle::string("CFBundleVersion"), std::nullopt);  // present, but not a text
        EXPECT_EQ(MainBundle::object("CFBundleVersion"), BundleInfoValue(int64_t(7)));
        EXPECT_EQ(MainBundle::string("CorvalineBackendPublicKeyBase64"), std::nullopt);
    }
    EXPECT_EQ(MainBundle::infoDictionary(), builtIn);
}

}  // namespace
}  // namespace corvaline
