#pragma once

// The compose-e-mail service of this desktop: "xdg-email" started with an argument vector
// (never through a shell), so the user's text reaches the mail application unchanged.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Application/Services/Support/SupportReportService.h"

namespace corvaline {

class XdgEmailComposeService final : public ComposeEmailService {
public:
    // Starts a program with its argument vector (argv[0] the program's path) and does not wait
    // for it; false when it could not be started.
    using Launcher = std::function<bool(const std::vector<std::string>& arguments)>;

    XdgEmailComposeService(std::string programPath, Launcher launcher);

    // The arguments for `message`: --subject, --body, one --attach per file, then the addresses.
    static std::vector<std::string> arguments(const std::string& programPath, const ComposeEmailMessage& message);

    void compose(const ComposeEmailMessage& message) override;

    // The service when "xdg-email" is on PATH and a mail handler is registered; else null.
    static std::unique_ptr<ComposeEmailService> makeIfAvailable();
    // Starts the program detached (double fork), its environment inherited.
    static bool launchDetached(const std::vector<std::string>& arguments);

private:
    std::string programPath_;
    Launcher launcher_;
};

}  // namespace corvaline
