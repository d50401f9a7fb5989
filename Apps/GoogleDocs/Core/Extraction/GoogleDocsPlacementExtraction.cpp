#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsPlacementExtraction.h"

namespace corvaline {

using Source = GoogleDocsPlacementFontSizeSource;
using Reason = GoogleDocsNativePlacementRejectionReason;

const std::array<Source, 7> allGoogleDocsPlacementFontSizeSources{
    Source::widthCalibration,
    Source::toolbarSelection,
    Source::toolbarStyle,
    Source::hostTerminalParagraphMetric,
    Source::pasteProofCache,
    Source::provisionalVisualSize,
    Source::unresolved,
};

const std::array<Reason, 4> allGoogleDocsNativePlacementRejectionReasons{
    Reason::invalidSelection,
    Reason::missingCaretGeometry,
    Reason::caretOutsideComposeFrame,
    Reason::caretOutsideVisibleCanvas,
};

std::string_view name(Source source) {
    switch (source) {
        case Source::widthCalibration: return "widthCalibration";
        case Source::toolbarSelection: return "toolbarSelection";
        case Source::toolbarStyle: return "toolbarStyle";
        case Source::hostTerminalParagraphMetric: return "hostTerminalParagraphMetric";
        case Source::pasteProofCache: return "pasteProofCache";
        case Source::provisionalVisualSize: return "provisionalVisualSize";
        case Source::unresolved: return "unresolved";
    }
    return "unresolved";
}

std::string_view name(Reason reason) {
    switch (reason) {
        case Reason::invalidSelection: return "invalidSelection";
        case Reason::missingCaretGeometry: return "missingCaretGeometry";
        case Reason::caretOutsideComposeFrame: return "caretOutsideComposeFrame";
        case Reason::caretOutsideVisibleCanvas: return "caretOutsideVisibleCanvas";
    }
    return "invalidSelection";
}

}  // namespace corvaline
