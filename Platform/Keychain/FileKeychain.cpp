#include "Platform/Keychain/FileKeychain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "Platform/Core/AtomicFile.h"
#include "Platform/Crypto/Base64.h"
#include "Platform/Crypto/PlatformUUID.h"
#include "Platform/Crypto/RandomBytes.h"
#include "Platform/Crypto/SHA256.h"

namespace corvaline::keychain {

namespace fs = std::filesystem;

struct FileKeychain::StoredItem {
    std::string data;
    ItemAccessibility accessibility;
};

namespace {

class FileDescriptor final {
public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return descriptor_; }
    bool close() { return ::close(std::exchange(descriptor_, -1)) == 0; }

private:
    int descriptor_;
};

// Creates `path` as a directory of the user's own with mode 0700, or tightens one that exists.
bool ensurePrivateDirectory(const fs::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return false;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return false;
    if ((status.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

void syncDirectory(const fs::path& directory) {
    FileDescriptor descriptor(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() >= 0) ::fsync(descriptor.get());
}

} // namespace

FileKeychain::FileKeychain(fs::path directory, std::optional<std::string> deviceIdentity)
    : directory_(std::move(directory)) {
    const std::string identity = deviceIdentity ? *deviceIdentity : crypto::platformUUID().value_or("");
    // Only a digest of the machine's identity goes into item files.
    deviceBinding_ = crypto::hexString(crypto::SHA256::hash("corvaline-keychain-device:" + identity));
}

fs::path FileKeychain::defaultDirectory() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (dataHome != nullptr && dataHome[0] == '/') {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home != nullptr ? home : "") / ".local" / "share";
    }
    return base / "corvaline" / "keychain";
}

fs::path FileKeychain::itemPath(const std::string& service, const std::string& account) const {
    std::string name = service;
    name.push_back('\0');
    name += account;
    return directory_ / (crypto::hexString(crypto::SHA256::hash(name)) + ".item");
}

OSStatus FileKeychain::prepareDirectory() {
    // The parent ("corvaline") is private too: it holds nothing else of the keychain's, but
    // a world-writable parent would let another user swap the keychain directory out.
    // The data home itself may not exist yet on a fresh account; it is the user's ordinary directory.
    std::error_code ignored;
    fs::create_directories(directory_.parent_path().parent_path(), ignored);
    if (!ensurePrivateDirectory(directory_.parent_path()) || !ensurePrivateDirectory(directory_)) return errSecIO;
    return errSecSuccess;
}

OSStatus FileKeychain::readItem(const GenericPasswordQuery& query, std::optional<StoredItem>& item) {
    item.reset();
    const fs::path path = itemPath(query.service, query.account);
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (descriptor.get() < 0) return errno == ENOENT ? errSecSuccess : errSecIO;
    struct stat status {};
    // Only a private file of the user's own is an item: one that is another user's, or open to
    // others, was not written here and is neither read nor replaced.
    if (::fstat(descriptor.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 077) != 0) {
        return errSecIO;
    }
    std::string contents;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(descriptor.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errSecIO;
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    const auto json = nlohmann::json::parse(contents, nullptr, false);
    if (!json.is_object()) return errSecDecode;
    const auto field = [&](const char* key) -> const std::string* {
        auto found = json.find(key);
        return found != json.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
    };
    const std::string* service = field("service");
    const std::string* account = field("account");
    const std::string* accessibilityName = field("accessibility");
    const std::string* device = field("device");
    const std::string* data = field("data");
    if (!service || !account || !accessibilityName || !device || !data) return errSecDecode;
    const auto accessibility = itemAccessibility(*accessibilityName);
    const auto bytes = crypto::base64Decoded(*data);
    if (!accessibility || !bytes) return errSecDecode;
    if (*service != query.service || *account != query.account) return errSecSuccess;  // another item's file
    if (isThisDeviceOnly(*accessibility) && *device != deviceBinding_) return errSecSuccess;  // not this device's
    item = StoredItem{.data = crypto::text(*bytes), .accessibility = *accessibility};
    return errSecSuccess;
}

OSStatus FileKeychain::writeItem(const GenericPasswordQuery& query, const ItemAttributes& attributes, bool replacing) {
    if (OSStatus status = prepareDirectory(); status != errSecSuccess) return status;
    nlohmann::json json = {
        {"service", query.service},
        {"account", query.account},
        {"accessibility", std::string(name(attributes.accessibility))},
        {"device", isThisDeviceOnly(attributes.accessibility) ? deviceBinding_ : std::string()},
        {"data", crypto::base64Encoded(crypto::bytes(attributes.valueData))},
    };
    std::string contents;
    try {
        contents = json.dump();
    } catch (const nlohmann::json::exception&) {
        return errSecParam;  // service or account is not valid UTF-8
    }

    const fs::path path = itemPath(query.service, query.account);
    const fs::path temporary =
        directory_ / ("." + path.filename().string() + "." + crypto::hexString(crypto::randomBytes(8)) + ".tmp");
    FileDescriptor descriptor(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (descriptor.get() < 0) return errSecIO;
    const bool written = ::fchmod(descriptor.get(), S_IRUSR | S_IWUSR) == 0 && files::writeAll(descriptor.get(), contents) &&
                         ::fsync(descriptor.get()) == 0;
    if (!descriptor.close() || !written) {
        ::unlink(temporary.c_str());
        return errSecIO;
    }
    OSStatus status = errSecSuccess;
    if (replacing) {
        if (::rename(temporary.c_str(), path.c_str()) != 0) status = errSecIO;
    } else {
        // link() refuses an existing name, so two writers cannot both add the item.
        if (::link(temporary.c_str(), path.c_str()) != 0) status = errno == EEXIST ? errSecDuplicateItem : errSecIO;
        ::unlink(temporary.c_str());
    }
    if (status != errSecSuccess) {
        ::unlink(temporary.c_str());
        return status;
    }
    syncDirectory(directory_);
    return errSecSuccess;
}

CopyResult FileKeychain::copyMatching(const GenericPasswordQuery& query) {
    std::lock_guard lock(mutex_);
    std::optional<StoredItem> item;
    if (OSStatus status = readItem(query, item); status != errSecSuccess) return CopyResult{.status = status, .data = {}};
    if (!item) return CopyResult{.status = errSecItemNotFound, .data = {}};
    return CopyResult{.status = errSecSuccess, .data = std::move(item->data)};
}

OSStatus FileKeychain::update(const GenericPasswordQuery& query, const ItemAttributes& attributes) {
    std::lock_guard lock(mutex_);
    std::optional<StoredItem> item;
    const OSStatus status = readItem(query, item);
    // An unreadable item is still the item: writing it anew repairs it.
    if (status == errSecDecode || (status == errSecSuccess && item)) return writeItem(query, attributes, true);
    return status == errSecSuccess ? errSecItemNotFound : status;
}

OSStatus FileKeychain::add(const GenericPasswordQuery& query, const ItemAttributes& attributes) {
    std::lock_guard lock(mutex_);
    std::optional<StoredItem> item;
    const OSStatus status = readItem(query, item);
    if (status == errSecDecode || (status == errSecSuccess && item)) return errSecDuplicateItem;
    if (status != errSecSuccess) return status;
    // No file, or one that is not this item here (another device's): the new item takes the name.
    const bool fileExists = ::access(itemPath(query.service, query.account).c_str(), F_OK) == 0;
    return writeItem(query, attributes, fileExists);
}

} // namespace corvaline::keychain
