#include "Apps/GoogleDocs/Safari/Output/GoogleDocsSafariClipboardPasteInjector.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Generation.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/EventServices/Event.h"
#include "Platform/EventServices/KeyboardLayout.h"
#include "SurfaceAdapters/Injection/OwnKeyEventPosting.h"

#include <utility>
#include <vector>

namespace corvaline {

using desktop::Pasteboard;
using desktop::PasteboardItem;
using eventservices::Event;
using eventservices::EventFlag;
using eventservices::EventType;

struct GoogleDocsSafariClipboardPasteInjector::LeaseState {
    // Every readable type of every item the user had, in order; absent when nothing is saved.
    std::optional<std::vector<PasteboardItem>> savedPasteboardItemsForActiveLeases{};
    // The change count right after this injector's own last write during the lease.
    std::optional<int64_t> ownedPasteboardChangeCount{};
    std::optional<uint64_t> activeLeaseID{};
};

namespace {

using LeaseState = GoogleDocsSafariClipboardPasteInjector::LeaseState;

constexpr uint16_t lastVirtualKey = 127;

std::vector<PasteboardItem> savedPasteboardItems(const Pasteboard& pasteboard) {
    CORVALINE_ASSERT_MAIN_THREAD();
    std::vector<PasteboardItem> saved;
    for (const auto& item : pasteboard.items()) {
        PasteboardItem copy;
        for (const auto& [type, data] : item.entries) {
            if (data) copy.setData(type, data);
        }
        if (!copy.entries.empty()) saved.push_back(std::move(copy));
    }
    return saved;
}

void restorePasteboardItems(std::vector<PasteboardItem> items, Pasteboard& pasteboard) {
    CORVALINE_ASSERT_MAIN_THREAD();
    pasteboard.clearContents();
    if (!items.empty()) pasteboard.writeObjects(std::move(items));
}

// Ends the lease and gives the saved items back, but only when the pasteboard still holds what
// the paste put there: a copy the user (or another program) made meanwhile stays.
void finishLease(LeaseState& lease, uint64_t leaseID, Pasteboard& pasteboard) {
    if (lease.activeLeaseID != leaseID) return;
    lease.activeLeaseID.reset();
    auto saved = std::exchange(lease.savedPasteboardItemsForActiveLeases, std::nullopt).value_or(std::vector<PasteboardItem>{});
    const auto owned = std::exchange(lease.ownedPasteboardChangeCount, std::nullopt);
    if (owned && *owned == pasteboard.changeCount()) restorePasteboardItems(std::move(saved), pasteboard);
}

// Asked of the layout current now, so that a layout switched since the last paste counts.
bool keyProducesLogicalCharacter(uint16_t keyCode, std::u16string_view character) {
    const auto characters = eventservices::KeyboardLayout::charactersIgnoringModifiers(keyCode);
    if (!characters) return false;
    return text::lowercased(text::fromUTF16(*characters)) == text::lowercased(text::fromUTF16(character));
}

}  // namespace

GoogleDocsSafariClipboardPasteInjector::GoogleDocsSafariClipboardPasteInjector()
    : lease_(std::make_shared<LeaseState>()) {}

std::optional<uint64_t> GoogleDocsSafariClipboardPasteInjector::beginLease() {
    if (lease_->activeLeaseID) return std::nullopt;
    if (!lease_->savedPasteboardItemsForActiveLeases) {
        lease_->savedPasteboardItemsForActiveLeases = savedPasteboardItems(*Pasteboard::general());
    }
    const auto leaseID = takeGeneration(nextLeaseID_);
    lease_->activeLeaseID = leaseID;
    return leaseID;
}

std::optional<uint16_t> GoogleDocsSafariClipboardPasteInjector::virtualKey(std::u16string_view logicalCharacter) {
    if (cachedPasteVirtualKey_ && keyProducesLogicalCharacter(*cachedPasteVirtualKey_, logicalCharacter)) {
        return cachedPasteVirtualKey_;
    }
    for (uint16_t keyCode = 0; keyCode <= lastVirtualKey; ++keyCode) {
        if (keyProducesLogicalCharacter(keyCode, logicalCharacter)) {
            cachedPasteVirtualKey_ = keyCode;
            return keyCode;
        }
    }
    cachedPasteVirtualKey_.reset();
    return std::nullopt;
}

std::shared_ptr<GoogleDocsSafariPasteInjectionResult> GoogleDocsSafariClipboardPasteInjector::paste(
    std::string_view text, const SuggestionKeyboardEventPostDestination& destination,
    const ShouldContinue& shouldContinue) {
    CORVALINE_ASSERT_MAIN_THREAD();
    using Result = GoogleDocsSafariPasteInjectionResult;
    if (text.empty()) return Result::failed("emptyText");
    if (!shouldContinue || !shouldContinue()) return Result::failed("cancelledBeforePaste");

    const auto pasteboard = Pasteboard::general();
    const auto leaseID = beginLease();
    if (!leaseID) return Result::failed("pasteboardLeaseAlreadyActive");
    const auto fail = [&](std::string reason) {
        finishLease(*lease_, *leaseID, *pasteboard);
        return Result::failed(std::move(reason));
    };

    lease_->ownedPasteboardChangeCount = pasteboard->clearContents();
    if (!pasteboard->setString(text)) return fail("pasteboardSetStringFailed");
    lease_->ownedPasteboardChangeCount = pasteboard->changeCount();

    const auto keyCode = virtualKey(u"v");
    if (!keyCode) return fail("pasteCommandVirtualKeyUnavailable");
    // The stand-in's events are plain records and cannot fail to be made, so the platform's
    // "pasteCommandEventCreationFailed" never arises here.
    auto keyDown = Event::keyboard(EventType::keyDown, *keyCode);
    auto keyUp = Event::keyboard(EventType::keyUp, *keyCode);
    keyDown.setFlags(EventFlag::command);
    keyUp.setFlags(EventFlag::command);

    if (!shouldContinue()) return fail("cancelledBeforePastePost");
    postOwnKeyPair(keyDown, keyUp, destination);
    return Result::posted(std::string(text), [lease = lease_, leaseID = *leaseID, pasteboard] {
        finishLease(*lease, leaseID, *pasteboard);
    });
}

}  // namespace corvaline
