#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

namespace corvaline {

template <class V>
struct ProductContextEvidenceResolution {
    // The context a product may use now; absent when none is proven for this read.
    std::optional<V> value;
    std::string frameScopeID;

    bool operator==(const ProductContextEvidenceResolution&) const = default;
};

// A lower-cased random UUID: the namespace that keeps two resolvers' frame scopes apart.
std::string freshProductContextIdentityNamespace();

// Turns one read's context evidence into the context a product may use and a frame scope.
// A read that proves the same conversation (same surface, equal continuity proof) keeps the
// scope, and an unread or unavailable read of a proven conversation reuses the last proven
// context; anything else starts a new scope. One per adapter, used on the main thread.
template <class V>
class ProductContextEvidenceResolver final {
public:
    struct CachedFrame {
        std::string surfaceID;
        SurfaceContextReadState readState;
        // What the last proven read saw; absent when the frame came from an unproven read.
        std::optional<V> value;
        std::string frameScopeID;

        bool operator==(const CachedFrame&) const = default;
    };

    explicit ProductContextEvidenceResolver(std::string scope)
        : scope_(std::move(scope)), identityNamespace_(freshProductContextIdentityNamespace()) {}

    ProductContextEvidenceResolution<V> resolve(std::string_view surfaceID, const SurfaceContextEvidence<V>& evidence) {
        CORVALINE_ASSERT_MAIN_THREAD();
        SurfaceContextReadState readState = evidence.readState();
        const auto proof = readState.continuityProof();
        const bool sameSurface = cachedFrame_ && text::canonicallyEquivalent(cachedFrame_->surfaceID, surfaceID);

        if (readState.establishesContextContents()) {
            auto value = evidence.provenValue();
            std::string frameScopeID = sameSurface && cachedFrame_->readState.continuityProof() == proof
                                           ? cachedFrame_->frameScopeID
                                           : freshFrameScopeID(surfaceID);
            cachedFrame_ = CachedFrame{std::string(surfaceID), std::move(readState), value, frameScopeID};
            return {std::move(value), std::move(frameScopeID)};
        }

        if (sameSurface && proof) {
            if (const auto cachedProof = cachedFrame_->readState.continuityProof(); cachedProof && *cachedProof == *proof) {
                return {cachedFrame_->value, cachedFrame_->frameScopeID};
            }
        }
        std::string frameScopeID = freshFrameScopeID(surfaceID);
        if (proof) {
            cachedFrame_ = CachedFrame{std::string(surfaceID), std::move(readState), std::nullopt, frameScopeID};
        } else {
            cachedFrame_.reset();
        }
        return {std::nullopt, std::move(frameScopeID)};
    }

    // "product-context:<scope>:<surface>:<namespace>:<sequence>"; the sequence starts at 1
    // and wraps from the largest value back to 1, never 0.
    std::string freshFrameScopeID(std::string_view surfaceID) {
        nextIdentitySequence_ =
            nextIdentitySequence_ == std::numeric_limits<uint64_t>::max() ? 1 : nextIdentitySequence_ + 1;
        std::string identifier = "product-context:";
        identifier.append(scope_).append(":").append(surfaceID).append(":").append(identityNamespace_).append(":");
        identifier += std::to_string(nextIdentitySequence_);
        return identifier;
    }

    const std::string& scope() const { return scope_; }
    const std::string& identityNamespace() const { return identityNamespace_; }
    uint64_t nextIdentitySequence() const { return nextIdentitySequence_; }
    const std::optional<CachedFrame>& cachedFrame() const { return cachedFrame_; }

private:
    std::string scope_;
    std::string identityNamespace_;
    uint64_t nextIdentitySequence_ = 0;
    std::optional<CachedFrame> cachedFrame_;
};

}  // namespace corvaline
