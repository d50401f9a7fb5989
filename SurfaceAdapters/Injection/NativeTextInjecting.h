#pragma once

#include "SuggestionHandoff/SuggestionInjectionPostAuthorization.h"
#include "SurfaceAdapters/Injection/NativeTextInjectionResult.h"

#include <functional>
#include <string_view>

namespace corvaline {

// How output executors type accepted text into the host. `shouldContinue` is the caller's own
// continuation check, called synchronously; a false answer means nothing is posted.
class NativeTextInjecting {
public:
    using ShouldContinue = std::function<bool()>;

    virtual ~NativeTextInjecting() = default;

    virtual NativeTextInjectionResult inject(std::string_view text,
                                             const SuggestionKeyboardEventPostDestination& destination,
                                             const ShouldContinue& shouldContinue) const = 0;

    // To the session event tap, that is, to whatever application is in front when the events
    // arrive. Callers that know the target process pass it instead.
    NativeTextInjectionResult inject(std::string_view text, const ShouldContinue& shouldContinue) const {
        return inject(text, SuggestionKeyboardEventPostDestination::sessionEventTap(), shouldContinue);
    }
};

}  // namespace corvaline
