#include "Apps/GoogleDocs/Safari/Output/GoogleDocsSafariPasteInjectionResult.h"

#include <utility>

namespace corvaline {

GoogleDocsSafariPasteInjectionResult::GoogleDocsSafariPasteInjectionResult(bool succeeded, std::string pastedText,
                                                                           std::string reason,
                                                                           RestorePasteboard restorePasteboard)
    : succeeded_(succeeded),
      pastedText_(std::move(pastedText)),
      reason_(std::move(reason)),
      restorePasteboardHandler_(std::move(restorePasteboard)) {}

std::shared_ptr<GoogleDocsSafariPasteInjectionResult> GoogleDocsSafariPasteInjectionResult::posted(
    std::string pastedText, RestorePasteboard restorePasteboard) {
    return std::make_shared<GoogleDocsSafariPasteInjectionResult>(true, std::move(pastedText), "postedPasteCommand",
                                                                  std::move(restorePasteboard));
}

std::shared_ptr<GoogleDocsSafariPasteInjectionResult> GoogleDocsSafariPasteInjectionResult::failed(std::string reason) {
    return std::make_shared<GoogleDocsSafariPasteInjectionResult>(false, std::string(), std::move(reason), nullptr);
}

void GoogleDocsSafariPasteInjectionResult::restorePasteboard() {
    if (didRestorePasteboard_) return;
    didRestorePasteboard_ = true;
    // Moved out first: the handler holds the saved clipboard, which should not outlive its one use.
    if (auto handler = std::exchange(restorePasteboardHandler_, nullptr)) handler();
}

}  // namespace corvaline
