#pragma once

#include "Apps/GoogleDocs/Safari/Output/GoogleDocsSafariPasteInjectionResult.h"
#include "SuggestionHandoff/SuggestionInjectionPostAuthorization.h"

#include <functional>
#include <memory>
#include <string_view>

namespace corvaline {

// How the Safari output executor writes accepted text into a Docs document: by a paste.
// `shouldContinue` is asked synchronously, before the pasteboard is touched and again just
// before posting; a false answer posts nothing.
class GoogleDocsSafariPasteInjecting {
public:
    using ShouldContinue = std::function<bool()>;

    virtual ~GoogleDocsSafariPasteInjecting() = default;

    virtual std::shared_ptr<GoogleDocsSafariPasteInjectionResult> paste(
        std::string_view text, const SuggestionKeyboardEventPostDestination& destination,
        const ShouldContinue& shouldContinue) = 0;

    // To the session event tap.
    std::shared_ptr<GoogleDocsSafariPasteInjectionResult> paste(std::string_view text,
                                                                const ShouldContinue& shouldContinue) {
        return paste(text, SuggestionKeyboardEventPostDestination::sessionEventTap(), shouldContinue);
    }
};

}  // namespace corvaline
