#pragma once

#include "Apps/GoogleDocs/Safari/Output/GoogleDocsSafariPasteInjecting.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace corvaline {

// Pastes through the general pasteboard: saves the user's items, puts the text there, posts
// Command and the key that types "v" on the current layout, and gives the items back when the
// result's restore runs, unless someone else wrote to the pasteboard after the paste did. One
// paste at a time: its lease stays open until the restore. Main thread only.
class GoogleDocsSafariClipboardPasteInjector final : public GoogleDocsSafariPasteInjecting {
public:
    GoogleDocsSafariClipboardPasteInjector();

    using GoogleDocsSafariPasteInjecting::paste;
    std::shared_ptr<GoogleDocsSafariPasteInjectionResult> paste(std::string_view text,
                                                                const SuggestionKeyboardEventPostDestination& destination,
                                                                const ShouldContinue& shouldContinue) override;

    // The pasteboard lease, shared with the restore of the paste that holds it, so that the
    // user's saved clipboard comes back even when the injector is gone by then.
    struct LeaseState;

private:
    std::shared_ptr<LeaseState> lease_;
    uint64_t nextLeaseID_ = 1;
    std::optional<uint16_t> cachedPasteVirtualKey_{};

    std::optional<uint64_t> beginLease();
    std::optional<uint16_t> virtualKey(std::u16string_view logicalCharacter);
};

}  // namespace corvaline
