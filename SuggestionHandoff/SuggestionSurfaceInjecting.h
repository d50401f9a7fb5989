#pragma once

#include <functional>
#include <memory>

#include "Platform/Core/Concurrency/Async.h"
#include "SuggestionHandoff/SuggestionAuthorizedInjection.h"
#include "SuggestionHandoff/SuggestionInjectionPostAuthorization.h"
#include "SuggestionHandoff/SuggestionInjectionResult.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// Types accepted text into one app. The hand-off coordinator is the only
// caller, on the main thread. Arguments are taken by value: they live in the
// coroutine's frame.
class SuggestionSurfaceInjecting {
public:
    virtual ~SuggestionSurfaceInjecting() = default;

    // An app executor first proves the injection against a fresh read of the
    // field with SuggestionInjectionProofResolver::canInject. It posts every
    // keyboard event through postAuthorization->postKeyboardEvent, or borrows
    // the pasteboard through beginProtectedPasteboardLease, and stops at the
    // first step for which shouldContinue answers false.
    virtual Async<SuggestionInjectionResult> inject(
        SuggestionAuthorizedInjection injection, SuggestionSurfaceState surfaceProof,
        SuggestionSurfaceState renderedSurfaceProof,
        std::shared_ptr<const SuggestionInjectionPostAuthorization> postAuthorization,
        std::function<bool()> shouldContinue) = 0;
};

}  // namespace corvaline
