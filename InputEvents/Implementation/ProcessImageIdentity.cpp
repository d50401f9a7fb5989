#include "InputEvents/Implementation/ProcessImageIdentity.h"

#include "Platform/EventServices/ApplicationBundle.h"

#include <sys/stat.h>

namespace corvaline {

namespace {

std::string removingLastPathComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

FileSystemIdentity FileSystemIdentity::capture(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return {Missing{}};
    return {Present{
        .device = static_cast<uint64_t>(status.st_dev),
        .inode = static_cast<uint64_t>(status.st_ino),
        .size = static_cast<int64_t>(status.st_size),
        .modifiedSeconds = static_cast<int64_t>(status.st_mtim.tv_sec),
        .modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec),
    }};
}

std::optional<ProcessImageIdentity> ProcessImageIdentity::current() {
    auto bundle = eventservices::ApplicationBundle::main();
    if (!bundle.executablePath()) return std::nullopt;
    ProcessImageIdentity identity{
        .executablePath = *bundle.executablePath(),
        .executableIdentity = FileSystemIdentity::capture(*bundle.executablePath()),
        .codeResourcesPath = bundle.bundlePath() + "/" +
                             std::string(eventservices::ApplicationBundle::codeSignatureResourcesPath),
        .codeResourcesIdentity = {FileSystemIdentity::Missing{}},
    };
    identity.codeResourcesIdentity = FileSystemIdentity::capture(identity.codeResourcesPath);
    if (identity.executableIdentity.is<FileSystemIdentity::Missing>() ||
        identity.codeResourcesIdentity.is<FileSystemIdentity::Missing>()) {
        return std::nullopt;
    }
    return identity;
}

bool ProcessImageIdentity::isUnchanged() const {
    return FileSystemIdentity::capture(executablePath) == executableIdentity &&
           FileSystemIdentity::capture(codeResourcesPath) == codeResourcesIdentity;
}

std::vector<std::string> ProcessImageIdentity::watchedPaths() const {
    return {executablePath, removingLastPathComponent(executablePath), codeResourcesPath,
            removingLastPathComponent(codeResourcesPath)};
}

template class CaseVariant<FileSystemIdentity::Present, FileSystemIdentity::Missing>;

}  // namespace corvaline
