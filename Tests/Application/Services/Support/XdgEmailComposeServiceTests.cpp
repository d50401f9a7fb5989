#include "Application/Services/Support/XdgEmailComposeService.h"

#include <gtest/gtest.h>

#include "Tests/Main/SpinWait.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

TEST(XdgEmailComposeService, passesTheMessageAsAnArgumentVectorWithTheUsersTextUnchanged) {
    std::vector<std::vector<std::string>> launched;
    XdgEmailComposeService service("/usr/bin/xdg-email", [&](const std::vector<std::string>& arguments) {
        launched.push_back(arguments);
        return true;
    });
    const std::string body = "It broke: $(touch /tmp/x) `id` 'quoted' \"double\" $HOME ~ *.png; rm -rf /\n--attach /etc/passwd";
    service.compose({.recipients = {"support@example.test"},
                     .subject = "Corvaline Issue Report",
                     .body = body,
                     .attachments = {"/run/user/1/corvaline_report.abc/corvaline_report_0.png",
                                     "/run/user/1/corvaline_report.abc/corvaline_report_2.png"}});
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"/usr/bin/xdg-email", "--subject", "Corvaline Issue Report",
                                                     "--body", body, "--attach",
                                                     "/run/user/1/corvaline_report.abc/corvaline_report_0.png",
                                                     "--attach",
                                                     "/run/user/1/corvaline_report.abc/corvaline_report_2.png",
                                                     "support@example.test"}));
}

TEST(XdgEmailComposeService, launchDetachedRunsTheProgramWithoutAShell) {
    char pattern[] = "/tmp/xdg-email-launch.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    std::filesystem::path marker = std::filesystem::path(pattern) / "$(echo expanded)";
    EXPECT_TRUE(XdgEmailComposeService::launchDetached({"/usr/bin/touch", marker.string()}));
    // The grandchild runs on its own.
    EXPECT_TRUE(testing::spinUntil([&] { return std::filesystem::exists(marker); },
                                   "the argument reached the program literally"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(pattern) / "expanded"));
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace corvaline

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

TEST(XdgEmailComposeService, isUnavailableWithoutTheProgram) {
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", "/nonexistent-directory", 1);
    std::unique_ptr<ComposeEmailService> service = XdgEmailComposeService::makeIfAvailable();
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(service, nullptr);
}

}  // namespace
}  // namespace corvaline
