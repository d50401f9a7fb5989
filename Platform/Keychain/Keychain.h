#pragma once

// Generic-password items in the user's keychain, named by service and account.
//
//     GenericPasswordQuery query{.service = "com.corvaline.backend.identity", .account = "install",
//                                .allowsAuthenticationUI = false};
//     CopyResult found = keychain.copyMatching(query);
//     if (found.status == errSecItemNotFound) { ... }
//
// Every operation is a blocking call that answers a status; run them off the main thread.
// A query that does not allow authentication UI never prompts: where the item would need the
// user, the call fails with errSecInteractionNotAllowed or errSecInteractionRequired instead.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline::keychain {

using OSStatus = int32_t;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecUserCanceled = -128;
inline constexpr OSStatus errSecIO = -36;
inline constexpr OSStatus errSecParam = -50;
inline constexpr OSStatus errSecAuthFailed = -25293;
inline constexpr OSStatus errSecDuplicateItem = -25299;
inline constexpr OSStatus errSecItemNotFound = -25300;
inline constexpr OSStatus errSecInteractionNotAllowed = -25308;
inline constexpr OSStatus errSecInteractionRequired = -25315;
inline constexpr OSStatus errSecDecode = -26275;

// When an item can be read. Items of a "this device only" class stay on this device: they are
// never written anywhere else, and an item file carried to another machine does not read there.
enum class ItemAccessibility {
    whenUnlocked,
    whenUnlockedThisDeviceOnly,
    afterFirstUnlock,
    afterFirstUnlockThisDeviceOnly,
};

std::string_view name(ItemAccessibility accessibility);
std::optional<ItemAccessibility> itemAccessibility(std::string_view name);
bool isThisDeviceOnly(ItemAccessibility accessibility);

struct GenericPasswordQuery {
    std::string service;
    std::string account;
    // False stands for an authentication context that does not allow interaction together
    // with the fail-instead-of-prompt setting.
    bool allowsAuthenticationUI = true;

    bool operator==(const GenericPasswordQuery&) const = default;
};

struct ItemAttributes {
    std::string valueData;
    ItemAccessibility accessibility = ItemAccessibility::afterFirstUnlockThisDeviceOnly;

    bool operator==(const ItemAttributes&) const = default;
};

struct CopyResult {
    OSStatus status = errSecSuccess;
    // The item's data, on success.
    std::optional<std::string> data;

    bool operator==(const CopyResult&) const = default;
};

class Keychain {
public:
    virtual ~Keychain() = default;

    // The data of the one item matching the query.
    virtual CopyResult copyMatching(const GenericPasswordQuery& query) = 0;
    // Replaces the data and accessibility of the matching item; errSecItemNotFound when there is none.
    virtual OSStatus update(const GenericPasswordQuery& query, const ItemAttributes& attributes) = 0;
    // Adds an item; errSecDuplicateItem, leaving the existing item untouched, when one exists.
    virtual OSStatus add(const GenericPasswordQuery& query, const ItemAttributes& attributes) = 0;
};

// The user's keychain: the file store in the user's data directory.
std::shared_ptr<Keychain> defaultKeychain();

}  // namespace corvaline::keychain
