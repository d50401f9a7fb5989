#include "Platform/EventServices/ApplicationBundle.h"

#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/NoDestructor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace corvaline::eventservices {

namespace fs = std::filesystem;

namespace {

struct TestBundle {
    Mutex lock;
    std::optional<ApplicationBundle> bundle GUARDED_BY(lock);
};

TestBundle& testBundle() {
    static NoDestructor<TestBundle> bundle;
    return *bundle;
}

bool fileExists(const fs::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// Writes the manifest unless a file is already there; true when the file exists afterwards.
// The file appears whole: it is written under a name of this process's own and linked into
// place, so a process starting beside this one never takes the identity of a file still being
// written (its input would then stop at once, the file having changed on disk).
bool ensureManifest(const fs::path& bundle, std::string_view executableName) {
    fs::path manifest = bundle / ApplicationBundle::codeSignatureResourcesPath;
    if (fileExists(manifest)) return true;
    std::error_code error;
    fs::create_directories(manifest.parent_path(), error);
    if (error) return false;
    std::string draft = (manifest.parent_path() / ".CodeResources-XXXXXX").string();
    int descriptor = mkostemp(draft.data(), O_CLOEXEC);
    if (descriptor < 0) return fileExists(manifest);
    std::string text = "resources of the application bundle\nexecutable ";
    text.append(executableName);
    text.push_back('\n');
    bool written = write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    written = fchmod(descriptor, 0644) == 0 && written;
    close(descriptor);
    // Another process may have linked its own first: either file is whole, and the first stays.
    const bool linked = written && link(draft.c_str(), manifest.c_str()) == 0;
    unlink(draft.c_str());
    return linked || fileExists(manifest);
}

std::optional<fs::path> makePrivateBundleDirectory() {
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    if (base == nullptr || *base == '\0') base = std::getenv("TMPDIR");
    if (base == nullptr || *base == '\0') base = "/tmp";
    std::string pattern = (fs::path(base) / "corvaline-bundle-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return fs::path(pattern);
}

ApplicationBundle resolveRunningBundle() {
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) {
        return ApplicationBundle(std::nullopt, fs::current_path(error).string());
    }
    return ApplicationBundle::forExecutable(executable.string());
}

}  // namespace

ApplicationBundle::ApplicationBundle(std::optional<std::string> executablePath,
                                     std::string bundlePath)
    : executablePath_(std::move(executablePath)), bundlePath_(std::move(bundlePath)) {
    while (bundlePath_.size() > 1 && bundlePath_.back() == '/') bundlePath_.pop_back();
}

ApplicationBundle ApplicationBundle::main() {
    {
        auto& test = testBundle();
        MutexLock guard(test.lock);
        if (test.bundle) return *test.bundle;
    }
    static const NoDestructor<ApplicationBundle> running(resolveRunningBundle());
    return *running;
}

ApplicationBundle ApplicationBundle::forExecutable(const std::string& executablePath) {
    fs::path executable(executablePath);
    fs::path bundle = executable.parent_path();
    std::string name = executable.filename().string();
    if (!ensureManifest(bundle, name)) {
        if (auto privateBundle = makePrivateBundleDirectory();
            privateBundle && ensureManifest(*privateBundle, name)) {
            bundle = *privateBundle;
        }
    }
    return ApplicationBundle(executablePath, bundle.string());
}

void ApplicationBundle::setMainForTesting(std::optional<ApplicationBundle> bundle) {
    auto& test = testBundle();
    MutexLock guard(test.lock);
    test.bundle = std::move(bundle);
}

}  // namespace corvaline::eventservices
