#pragma once

// The enumerations that fix how the two browsers differ: how the editor is discovered, whether
// a discovered editor is cached and how it is re-checked, whether reads may be projected from
// the typing journal, and what the output path can do.

#include "Apps/GoogleDocs/Core/GoogleDocsScopedInputBuffer.h"

#include <string_view>

namespace corvaline {

enum class GoogleDocsFocusedEditableDiscoveryPolicy {
    // Chrome: the page URL comes from the focused element's ancestry; the editor must show the
    // braille offset calculator node.
    boundedFocusedAncestryWithTerminalOwnership,
    // Safari: the page URL comes from the focused window's address field; the editor must show
    // the speakable-text node.
    focusedWindow,
};
std::string_view name(GoogleDocsFocusedEditableDiscoveryPolicy policy);

// Only `reusable` keeps a discovered editor and lets structural discovery run.
enum class GoogleDocsCandidateCacheMode { disabled,
                                          reusable };
std::string_view name(GoogleDocsCandidateCacheMode mode);

// The structural test a freshly discovered editor passes before it is cached.
enum class GoogleDocsCachedCandidateValidation { domIdentifiedEditorStructure,
                                                 focusedDocumentTextAreaStructure };
std::string_view name(GoogleDocsCachedCandidateValidation validation);

enum class GoogleDocsProjectionReadMode { projected,
                                          authoritative };
std::string_view name(GoogleDocsProjectionReadMode mode);

enum class GoogleDocsSurfaceTruthMode {
    // Safari: every read is authoritative and the runtime reconciles its journal with it.
    authoritativeReconciliation,
    // Chrome: while the journal holds a projected selection proof, reads may be projected.
    selectionAnchoredProjection,
};
std::string_view name(GoogleDocsSurfaceTruthMode mode);
// `projected` exactly when the mode projects and the buffer carries a projected selection proof.
GoogleDocsProjectionReadMode projectionReadMode(GoogleDocsSurfaceTruthMode mode,
                                                const GoogleDocsScopedInputBuffer& inputBuffer);

enum class GoogleDocsInjectionMode { unsupported,
                                     exactHostProjection };
std::string_view name(GoogleDocsInjectionMode mode);

// The reads that obtain an editor candidate, and the ways they may obtain it.
enum class GoogleDocsCandidateAccessRead {
    liveFactsRead,  // under the contracts read
    suggestionSurfaceRead,
    suggestionSurfaceState,
    accessibilityReadiness,
    inputBufferTrackingProof,
    placementProof,
};
std::string_view name(GoogleDocsCandidateAccessRead read);

enum class GoogleDocsCandidateAccessRoute {
    cachedCandidateOnly,
    cachedCandidateThenDiscovery,  // discovery when the cache misses
    freshDiscovery,                // the cache is not consulted
};
std::string_view name(GoogleDocsCandidateAccessRoute route);

}  // namespace corvaline
