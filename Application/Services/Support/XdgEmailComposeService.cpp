#include "Application/Services/Support/XdgEmailComposeService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>

extern char** environ;

namespace corvaline {

namespace {

std::optional<std::string> executableOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::stringstream directories(path);
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        if (directory.empty() || directory.front() != '/') continue;
        std::string candidate = directory + "/" + program;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The standard output of a short query program, or absent when it fails.
std::optional<std::string> queryOutput(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string output;
    char buffer[256];
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || output.size() > 4096) break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

}  // namespace

XdgEmailComposeService::XdgEmailComposeService(std::string programPath, Launcher launcher)
    : programPath_(std::move(programPath)), launcher_(std::move(launcher)) {}

std::vector<std::string> XdgEmailComposeService::arguments(const std::string& programPath,
                                                           const ComposeEmailMessage& message) {
    std::vector<std::string> arguments{programPath, "--subject", message.subject, "--body", message.body};
    for (const std::filesystem::path& file : message.attachments) {
        arguments.push_back("--attach");
        arguments.push_back(file.string());
    }
    arguments.insert(arguments.end(), message.recipients.begin(), message.recipients.end());
    return arguments;
}

void XdgEmailComposeService::compose(const ComposeEmailMessage& message) {
    launcher_(arguments(programPath_, message));
}

std::unique_ptr<ComposeEmailService> XdgEmailComposeService::makeIfAvailable() {
    std::optional<std::string> email = executableOnPath("xdg-email");
    std::optional<std::string> mime = executableOnPath("xdg-mime");
    if (!email || !mime) return nullptr;
    std::optional<std::string> handler = queryOutput({*mime, "query", "default", "x-scheme-handler/mailto"});
    if (!handler || handler->find_first_not_of(" \t\r\n") == std::string::npos) return nullptr;
    return std::make_unique<XdgEmailComposeService>(*email, &XdgEmailComposeService::launchDetached);
}

bool XdgEmailComposeService::launchDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The intermediate child exits at once, so the program is never left as our zombie.
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::setsid();
            ::execve(argv[0], argv.data(), environ);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace corvaline
