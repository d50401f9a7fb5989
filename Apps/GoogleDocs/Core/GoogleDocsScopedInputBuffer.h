#pragma once

// The snapshot of the draft journal a Docs read is handed. Reads never change it.

#include "Apps/GoogleDocs/Core/GoogleDocsSelectionProjectionAnchor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline {

class GoogleDocsScopedInputBuffer final {
public:
    // The journal's values as it hands them over; the buffer clamps the two counts.
    struct Fields {
        std::string text{};  // typed since the base draft
        std::optional<std::string> surfaceID{};
        std::optional<std::string> baseDraft{};
        bool isAppendOnlySinceBaseDraft = false;
        std::optional<std::string> truthScopeID{};
        // The identifier of the last pending mutation (0 when nothing is pending); absent
        // without a truth scope.
        std::optional<uint64_t> mutationFence{};
        std::optional<std::string> expectedDocumentID{};
        std::optional<std::string> expectedDocumentTabID{};
        std::optional<int32_t> processIdentifier{};
        std::optional<uint64_t> hostTextMutationGenerationAtReadStart{};
        std::optional<uint64_t> hostDeliveryGenerationAtReadStart{};
        std::optional<uint64_t> runtimeResolutionGenerationAtReadStart{};
        std::optional<uint64_t> journaledHostTextMutationGeneration{};
        std::optional<uint64_t> baselineCaptureGenerationFence{};
        std::optional<uint64_t> baselineRuntimeResolutionFence{};
        // Equal to mutationFence once the host settled the journal's text through it.
        std::optional<uint64_t> hostSettledMutationFence{};
        std::optional<GoogleDocsProjectedSelectionProof> projectedSelectionProof{};
        int64_t pendingInjectedTextCount = 0;
        int64_t hostConsumedInjectedTextCount = 0;
        GoogleDocsSurfaceReadIntent surfaceReadIntent = GoogleDocsSurfaceReadIntent::cachedStructureOnly;
    };

    // Pending is at least 0; consumed lies between 0 and pending.
    explicit GoogleDocsScopedInputBuffer(Fields fields);

    // Empty text, every optional absent, not append-only, no counts, cached structure only.
    static GoogleDocsScopedInputBuffer empty();

    const std::string& text() const { return fields_.text; }
    const std::optional<std::string>& surfaceID() const { return fields_.surfaceID; }
    const std::optional<std::string>& baseDraft() const { return fields_.baseDraft; }
    bool isAppendOnlySinceBaseDraft() const { return fields_.isAppendOnlySinceBaseDraft; }
    const std::optional<std::string>& truthScopeID() const { return fields_.truthScopeID; }
    std::optional<uint64_t> mutationFence() const { return fields_.mutationFence; }
    const std::optional<std::string>& expectedDocumentID() const { return fields_.expectedDocumentID; }
    const std::optional<std::string>& expectedDocumentTabID() const { return fields_.expectedDocumentTabID; }
    std::optional<int32_t> processIdentifier() const { return fields_.processIdentifier; }
    std::optional<uint64_t> hostTextMutationGenerationAtReadStart() const {
        return fields_.hostTextMutationGenerationAtReadStart;
    }
    std::optional<uint64_t> hostDeliveryGenerationAtReadStart() const { return fields_.hostDeliveryGenerationAtReadStart; }
    std::optional<uint64_t> runtimeResolutionGenerationAtReadStart() const {
        return fields_.runtimeResolutionGenerationAtReadStart;
    }
    std::optional<uint64_t> journaledHostTextMutationGeneration() const {
        return fields_.journaledHostTextMutationGeneration;
    }
    std::optional<uint64_t> baselineCaptureGenerationFence() const { return fields_.baselineCaptureGenerationFence; }
    std::optional<uint64_t> baselineRuntimeResolutionFence() const { return fields_.baselineRuntimeResolutionFence; }
    std::optional<uint64_t> hostSettledMutationFence() const { return fields_.hostSettledMutationFence; }
    const std::optional<GoogleDocsProjectedSelectionProof>& projectedSelectionProof() const {
        return fields_.projectedSelectionProof;
    }
    int64_t pendingInjectedTextCount() const { return fields_.pendingInjectedTextCount; }
    int64_t hostConsumedInjectedTextCount() const { return fields_.hostConsumedInjectedTextCount; }
    GoogleDocsSurfaceReadIntent surfaceReadIntent() const { return fields_.surfaceReadIntent; }

    // Injected text is posted and not yet reconciled.
    bool mustRetainInjectedTextProjection() const { return fields_.pendingInjectedTextCount > 0; }
    // The journal knows the document route but is not bound to a surface yet.
    bool isRouteScopedProvisional() const { return fields_.truthScopeID && !fields_.surfaceID; }

    // Identifiers compare as ordinary strings, journal texts as bytes.
    bool operator==(const GoogleDocsScopedInputBuffer& other) const;

private:
    Fields fields_;
};

}  // namespace corvaline
