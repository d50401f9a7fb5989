#include "Platform/Keychain/Keychain.h"

#include "Platform/Keychain/FileKeychain.h"

namespace corvaline::keychain {

std::string_view name(ItemAccessibility accessibility) {
    switch (accessibility) {
        case ItemAccessibility::whenUnlocked: return "whenUnlocked";
        case ItemAccessibility::whenUnlockedThisDeviceOnly: return "whenUnlockedThisDeviceOnly";
        case ItemAccessibility::afterFirstUnlock: return "afterFirstUnlock";
        case ItemAccessibility::afterFirstUnlockThisDeviceOnly: return "afterFirstUnlockThisDeviceOnly";
    }
    return "afterFirstUnlockThisDeviceOnly";
}

std::optional<ItemAccessibility> itemAccessibility(std::string_view text) {
    for (auto candidate : {ItemAccessibility::whenUnlocked, ItemAccessibility::whenUnlockedThisDeviceOnly,
                           ItemAccessibility::afterFirstUnlock, ItemAccessibility::afterFirstUnlockThisDeviceOnly}) {
        if (name(candidate) == text) return candidate;
    }
    return std::nullopt;
}

bool isThisDeviceOnly(ItemAccessibility accessibility) {
    return accessibility == ItemAccessibility::whenUnlockedThisDeviceOnly ||
           accessibility == ItemAccessibility::afterFirstUnlockThisDeviceOnly;
}

std::shared_ptr<Keychain> defaultKeychain() {
    static auto* keychain = new std::shared_ptr<Keychain>(std::make_shared<FileKeychain>(FileKeychain::defaultDirectory()));
    return *keychain;
}

}  // namespace corvaline::keychain
