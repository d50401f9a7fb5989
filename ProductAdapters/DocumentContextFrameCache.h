#pragma once

#include <optional>
#include <string>

#include "Platform/Core/Concurrency/MainThread.h"
#include "ProductAdapters/PlainTextContextPolicy.h"
#include "ProductWritingContracts/PlainTextProductWritingContract.h"

namespace corvaline {

// Holds one document frame and keeps it while the user types inside the current
// paragraph. `Policy` is the product's document policy (its rebuild, reuse and
// identifier rules). Used on the main thread only.
template <class Policy>
class DocumentContextFrameCache final {
public:
    using Frame = typename Policy::Frame;

    DocumentContextFrameCache() = default;

    template <PlainTextSurfaceProduct Contract>
    PlainTextProductWritingContract contract(const Contract& surface) {
        CORVALINE_ASSERT_MAIN_THREAD();
        std::optional<std::string> reused;
        if (cachedFrame_) reused = Policy::reusedUserContext(*cachedFrame_, surface.surfaceID, surface.userDraft);
        if (reused) {
            cachedFrame_->fullDraft = surface.userDraft;
            cachedFrame_->userContext = std::move(*reused);
        } else {
            cachedFrame_ = Policy::rebuiltFrame(surface.surfaceID, surface.userDraft);
        }
        return PlainTextProductWritingContract{
            .surfaceID = surface.surfaceID,
            .revisionId = surface.revisionId,
            .surroundingContextObservationRevision = std::nullopt,
            .context = cachedFrame_->context,
            .contextBoundary = "",
            .contextFrameID = cachedFrame_->id,
            .maximumPromptWordCount = DocumentContextRules::maximumFrameWordCount,
            .capacityFallbackPolicy = ProductPromptCapacityFallbackPolicy::nonemptyUserContextOnly,
            .invalidatesPromptProjectionOnNewline = true,
            .userContext = cachedFrame_->userContext,
            .userDraft = surface.userDraft,
        };
    }

    const Policy& policy() const { return policy_; }
    const std::optional<Frame>& cachedFrame() const { return cachedFrame_; }

private:
    Policy policy_;
    std::optional<Frame> cachedFrame_;
};

}  // namespace corvaline
