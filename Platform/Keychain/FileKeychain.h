#pragma once

// The keychain as files: one file per item in a directory only the user can enter.
//
//     FileKeychain keychain(FileKeychain::defaultDirectory());   // $XDG_DATA_HOME/corvaline/keychain
//
// The directory is 0700 and each item file 0600, owned by the user; an item is written to a
// temporary file in the same directory, flushed and then renamed over the old one, so a reader
// sees the old item or the new one, never a part. Temporaries that a write cut short left
// behind are removed when the keychain is opened. An item file of another owner, one that
// others may read or write, or anything but a regular file (a link, a FIFO) answers errSecIO to
// every operation and is left as it is. A file records the item's service, account and
// accessibility next to its data; the file's name is derived from service and account, so
// neither can reach outside the directory. An item of a "this device only" class is bound to
// this machine's identity and reads as absent elsewhere. Nothing here prompts, so the
// authentication-UI setting of a query changes nothing.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Keychain/Keychain.h"

namespace corvaline::keychain {

class FileKeychain final : public Keychain {
public:
    // `deviceIdentity` binds "this device only" items; by default this machine's platform UUID.
    // Removes the directory's leftover temporaries.
    explicit FileKeychain(std::filesystem::path directory, std::optional<std::string> deviceIdentity = std::nullopt);

    // $XDG_DATA_HOME/corvaline/keychain, or ~/.local/share/corvaline/keychain.
    static std::filesystem::path defaultDirectory();

    const std::filesystem::path& directory() const { return directory_; }
    // The file that holds the item of `service` and `account`.
    std::filesystem::path itemPath(const std::string& service, const std::string& account) const;

    CopyResult copyMatching(const GenericPasswordQuery& query) override;
    OSStatus update(const GenericPasswordQuery& query, const ItemAttributes& attributes) override;
    OSStatus add(const GenericPasswordQuery& query, const ItemAttributes& attributes) override;

private:
    struct StoredItem;
    OSStatus prepareDirectory();
    OSStatus readItem(const GenericPasswordQuery& query, std::optional<StoredItem>& item);
    OSStatus writeItem(const GenericPasswordQuery& query, const ItemAttributes& attributes, bool replacing);

    std::filesystem::path directory_;
    std::string deviceBinding_;
    std::mutex mutex_;
};

}  // namespace corvaline::keychain
