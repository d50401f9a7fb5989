#pragma once

#include "SurfaceAdapters/Injection/NativeTextInjecting.h"

namespace corvaline {

// Types a text as one key-down and one key-up event carrying the whole text as their Unicode
// string, both marked as this system's own so its event tap lets them pass. Stateless.
class NativeKeyboardTextInjector final : public NativeTextInjecting {
public:
    using NativeTextInjecting::inject;

    NativeTextInjectionResult inject(std::string_view text, const SuggestionKeyboardEventPostDestination& destination,
                                     const ShouldContinue& shouldContinue) const override;
};

}  // namespace corvaline
