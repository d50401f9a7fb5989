#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"

#include <array>

namespace corvaline {

std::string_view name(GoogleDocsComposeBoundaryKind kind) {
    switch (kind) {
        case GoogleDocsComposeBoundaryKind::hardTextEnd: return "hardTextEnd";
        case GoogleDocsComposeBoundaryKind::visualLineEnd: return "visualLineEnd";
        case GoogleDocsComposeBoundaryKind::inputBufferFallback: return "inputBufferFallback";
        case GoogleDocsComposeBoundaryKind::invalidSelection: return "invalidSelection";
        case GoogleDocsComposeBoundaryKind::unreadableDocumentText: return "unreadableDocumentText";
        case GoogleDocsComposeBoundaryKind::midLine: return "midLine";
    }
    return {};
}

bool isSupportedDocumentEnd(GoogleDocsComposeBoundaryKind kind) {
    return kind == GoogleDocsComposeBoundaryKind::hardTextEnd || kind == GoogleDocsComposeBoundaryKind::inputBufferFallback;
}

std::string_view name(GoogleDocsSurfaceReadIntent intent) {
    switch (intent) {
        case GoogleDocsSurfaceReadIntent::cachedStructureOnly: return "cachedStructureOnly";
        case GoogleDocsSurfaceReadIntent::allowStructuralDiscovery: return "allowStructuralDiscovery";
    }
    return {};
}

}  // namespace corvaline
