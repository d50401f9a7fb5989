#include "Platform/Keychain/FileKeychain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "Platform/Core/AtomicFile.h"
#include "Platform/Core/JSONText.h"
#include "Platform/Crypto/Base64.h"
#include "Platform/Crypto/PlatformUUID.h"
#include "Platform/Crypto/SHA256.h"

namespace corvaline::keychain {

namespace fs = std::filesystem;

struct FileKeychain::StoredItem {
    std::string data;
    ItemAccessibility accessibility;
};

namespace {

// Creates `path` as a directory of the user's own with mode 0700, or tightens one that exists.
bool ensurePrivateDirectory(const fs::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return false;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return false;
    if ((status.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

constexpr std::size_t maximumItemFileBytes = std::size_t{1} << 20;

bool isHexDigits(std::string_view text, std::size_t count) {
    return text.size() == count &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// An item file's name: 64 hexadecimal digits and ".item".
bool isItemFileName(std::string_view name) {
    return name.size() == 69 && name.ends_with(".item") && isHexDigits(name.substr(0, 64), 64);
}

// A temporary that a write cut short left behind: as the file layer names them, or as this
// store named them before, "." + item file name + "." + 16 hexadecimal digits + ".tmp".
bool isLeftoverTemporary(std::string_view name) {
    if (auto destination = files::temporaryDestinationName(name)) return isItemFileName(*destination);
    return name.size() == 1 + 69 + 1 + 16 + 4 && name.front() == '.' && isItemFileName(name.substr(1, 69)) &&
           name[70] == '.' && isHexDigits(name.substr(71, 16), 16) && name.ends_with(".tmp");
}

}  // namespace

FileKeychain::FileKeychain(fs::path directory, std::optional<std::string> deviceIdentity)
    : directory_(std::move(directory)) {
    const std::string identity = deviceIdentity ? *deviceIdentity : crypto::platformUUID().value_or("");
    // Only a digest of the machine's identity goes into item files.
    deviceBinding_ = crypto::hexString(crypto::SHA256::hash("corvaline-keychain-device:" + identity));
    // A leftover may hold a whole copy of a secret that has been replaced since.
    files::removeLeftoverTemporaries(directory_, [](std::string_view name) { return isLeftoverTemporary(name); });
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
    // Never a link, and nothing that is not a regular file: a FIFO in an item's place is not waited on.
    files::RegularFileRead file = files::readRegularFile(path, {.maxBytes = maximumItemFileBytes, .followLinks = false});
    using Outcome = files::RegularFileRead::Outcome;
    if (file.outcome == Outcome::missing) return errSecSuccess;
    // Only a private file of the user's own is an item: one that is another user's, or open to
    // others, was not written here and is neither read nor replaced.
    if (file.outcome == Outcome::notRegular || file.outcome == Outcome::unreadable || file.owner != ::geteuid() ||
        (file.mode & 077) != 0) {
        return errSecIO;
    }
    // Larger than any item written here: damaged, and repaired by the next update.
    if (file.outcome == Outcome::tooLarge) return errSecDecode;
    const std::string& contents = file.bytes;
    const auto json = jsontext::parse(contents);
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
    if (*service != query.service || *account != query.account) return errSecSuccess;         // another item's file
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
        contents = jsontext::dump(json);
    } catch (const nlohmann::json::exception&) {
        return errSecParam;  // service or account is not valid UTF-8
    }

    std::optional<files::PendingFile> pending =
        files::PendingFile::create(itemPath(query.service, query.account), S_IRUSR | S_IWUSR);
    if (!pending || !files::writeAll(pending->descriptor(), contents)) return errSecIO;
    if (replacing) return pending->replaceDestination() ? errSecSuccess : errSecIO;
    // Only where no item file is: two writers cannot both add the item.
    if (pending->becomeDestinationIfAbsent()) return errSecSuccess;
    return errno == EEXIST ? errSecDuplicateItem : errSecIO;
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

}  // namespace corvaline::keychain
