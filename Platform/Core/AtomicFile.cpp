#include "Platform/Core/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace corvaline::files {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t temporarySuffixLength = 6;  // mkostemp's "XXXXXX"
constexpr int maximumLinksFollowed = 40;

bool ensurePrivateDirectory(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) return true;
    if (path.has_parent_path() && path.parent_path() != path) {
        fs::create_directories(path.parent_path(), error);
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return fs::is_directory(path, error);
}

fs::path directoryOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

void syncDirectory(const fs::path& directory) {
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

bool isTemporarySuffixCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

RegularFileRead readRegularFile(const fs::path& path, RegularFileOptions options) {
    using Outcome = RegularFileRead::Outcome;
    RegularFileRead result;
    // What the name is, before anything is opened: a device or a FIFO is never opened at all.
    struct stat named {};
    const int looked = options.followLinks ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named);
    if (looked != 0) {
        result.outcome = (errno == ENOENT || errno == ENOTDIR) ? Outcome::missing : Outcome::unreadable;
        return result;
    }
    result.owner = named.st_uid;
    result.mode = named.st_mode;
    if (!S_ISREG(named.st_mode)) {
        result.outcome = Outcome::notRegular;
        return result;
    }

    // The name may have changed meanwhile: the open does not wait, and what it opened is checked again.
    const int descriptor =
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (options.followLinks ? 0 : O_NOFOLLOW));
    if (descriptor < 0) {
        result.outcome = errno == ENOENT ? Outcome::missing : errno == ELOOP ? Outcome::notRegular
                                                                             : Outcome::unreadable;
        return result;
    }
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0) {
        ::close(descriptor);
        result.outcome = Outcome::unreadable;
        return result;
    }
    result.owner = opened.st_uid;
    result.mode = opened.st_mode;
    if (!S_ISREG(opened.st_mode)) {
        ::close(descriptor);
        result.outcome = Outcome::notRegular;
        return result;
    }
    if (opened.st_size < 0 || static_cast<uint64_t>(opened.st_size) > options.maxBytes) {
        ::close(descriptor);
        result.outcome = Outcome::tooLarge;
        return result;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(opened.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(descriptor);
            result.outcome = Outcome::unreadable;
            return result;
        }
        if (got == 0) break;
        // A file that grows while it is read is still held to the bound.
        if (bytes.size() + static_cast<std::size_t>(got) > options.maxBytes) {
            ::close(descriptor);
            result.outcome = Outcome::tooLarge;
            return result;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    result.outcome = Outcome::read;
    result.bytes = std::move(bytes);
    return result;
}

fs::path resolvedDestination(const fs::path& path) {
    fs::path current = path;
    for (int followed = 0; followed < maximumLinksFollowed; ++followed) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        std::error_code error;
        const fs::path target = fs::read_symlink(current, error);
        if (error) return current;
        current = target.is_absolute() ? target : directoryOf(current) / target;
    }
    return current;
}

PendingFile::PendingFile(int descriptor, fs::path destination, fs::path temporary)
    : descriptor_(descriptor), destination_(std::move(destination)), temporary_(std::move(temporary)) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)),
      committed_(std::exchange(other.committed_, true)) {}

PendingFile::~PendingFile() {
    // Removed while still locked, so no one else ever removes it instead.
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::optional<PendingFile> PendingFile::create(const fs::path& destination, mode_t mode) {
    const fs::path directory = directoryOf(destination);
    if (!ensurePrivateDirectory(directory)) return std::nullopt;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string leaf = ".";
        leaf += destination.filename().string();
        leaf += '.';
        leaf.append(temporarySuffixLength, 'X');
        std::string name = (directory / leaf).string();
        const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
        if (descriptor < 0) return std::nullopt;
        // A store that opened just now may have taken the new file for a leftover: it holds the
        // lock then, or has removed the file already. Either way this write takes another.
        struct stat status {};
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || ::fstat(descriptor, &status) != 0 || status.st_nlink == 0) {
            ::close(descriptor);
            continue;
        }
        PendingFile file(descriptor, destination, fs::path(name));
        if (::fchmod(descriptor, mode) != 0) return std::nullopt;
        return file;
    }
    errno = EAGAIN;
    return std::nullopt;
}

bool PendingFile::syncBytes() { return ::fsync(descriptor_) == 0; }

bool PendingFile::replaceDestination() {
    if (committed_ || descriptor_ < 0 || !syncBytes()) return false;
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) return false;
    committed_ = true;
    ::close(std::exchange(descriptor_, -1));
    syncDirectory(directoryOf(destination_));
    return true;
}

bool PendingFile::becomeDestinationIfAbsent() {
    if (committed_ || descriptor_ < 0 || !syncBytes()) return false;
    // link() refuses an existing name, so two writers cannot both take it.
    if (::link(temporary_.c_str(), destination_.c_str()) != 0) return false;
    ::unlink(temporary_.c_str());
    committed_ = true;
    ::close(std::exchange(descriptor_, -1));
    syncDirectory(directoryOf(destination_));
    return true;
}

bool replaceFileAtomically(const fs::path& path, std::string_view bytes, mode_t mode) {
    std::optional<PendingFile> pending = PendingFile::create(resolvedDestination(path), mode);
    const bool replaced = pending && writeAll(pending->descriptor(), bytes) && pending->replaceDestination();
    // Removing the temporary of a failed write keeps the failure's errno.
    const int error = errno;
    pending.reset();
    errno = error;
    return replaced;
}

std::optional<std::string_view> temporaryDestinationName(std::string_view fileName) {
    // "." + destination + "." + six letters or digits
    if (fileName.size() < 2 + 1 + temporarySuffixLength || fileName.front() != '.') return std::nullopt;
    const std::size_t dot = fileName.size() - temporarySuffixLength - 1;
    if (fileName[dot] != '.') return std::nullopt;
    for (char c : fileName.substr(dot + 1)) {
        if (!isTemporarySuffixCharacter(c)) return std::nullopt;
    }
    return fileName.substr(1, dot - 1);
}

std::size_t removeLeftoverTemporaries(const fs::path& directory, FunctionRef<bool(std::string_view fileName)> isLeftover) {
    std::size_t removed = 0;
    std::error_code error;
    fs::directory_iterator entries(directory, error);
    if (error) return 0;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!isLeftover(name)) continue;
        const int descriptor = ::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0) continue;
        struct stat opened {};
        struct stat named {};
        // Only a file of the user's own that no write holds, and still the file of that name.
        if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::lstat(entry.path().c_str(), &named) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino && ::unlink(entry.path().c_str()) == 0) {
            ++removed;
        }
        ::close(descriptor);
    }
    return removed;
}

std::size_t removeLeftoverTemporaries(const fs::path& destination) {
    const fs::path resolved = resolvedDestination(destination);
    const std::string name = resolved.filename().string();
    return removeLeftoverTemporaries(directoryOf(resolved), [&name](std::string_view fileName) {
        const std::optional<std::string_view> of = temporaryDestinationName(fileName);
        return of && *of == name;
    });
}

}  // namespace corvaline::files
