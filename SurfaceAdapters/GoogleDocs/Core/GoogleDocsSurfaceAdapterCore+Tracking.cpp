#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"
#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsAXTextAnchor.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsComposeCurrentness.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"
#include "SurfaceAdapters/GoogleDocs/Core/GoogleDocsTextNormalization.h"

namespace corvaline {

using Core = GoogleDocsSurfaceAdapterCore;
using Kind = GoogleDocsComposeBoundaryKind;

namespace {

bool kindIsTrackable(std::string_view text, GoogleDocsTextRange range, bool allowsMissingDocumentText) {
    return isSupportedDocumentEnd(GoogleDocsComposeCurrentness::textBoundaryKind(text, range, allowsMissingDocumentText));
}

// A scalar after the UTF-16 location that is neither white space nor one of the invisible
// characters Docs writes. A location inside a character's encoding counts as visible text.
bool visibleTextFollows(std::string_view text, int64_t location) {
    const auto offset = text::utf8OffsetFromUTF16(text, static_cast<std::size_t>(location));
    if (!offset) return true;
    for (const char32_t scalar : text::scalars(text.substr(*offset))) {
        if (text::isWhiteSpace(scalar) || scalar == U'\u00A0' || scalar == U'\u200B' || scalar == U'\uFEFF') continue;
        return true;
    }
    return false;
}

}  // namespace

std::optional<GoogleDocsInputBufferTrackingProof> Core::inputBufferTrackingProof(const std::optional<AXUIElement>& root,
                                                                                 const std::optional<std::string>& pageURL,
                                                                                 const Reader& reader) const {
    const auto live = liveCandidateRead(GoogleDocsCandidateAccessRead::inputBufferTrackingProof, root, pageURL,
                                        GoogleDocsScopedInputBuffer::empty(), reader);
    if (!live) return std::nullopt;
    return inputBufferTrackingProof(live->candidate, reader);
}

std::optional<GoogleDocsInputBufferTrackingProof> Core::inputBufferTrackingProof(const Candidate& candidate,
                                                                                 const Reader& reader) const {
    const auto range = reader.textRangeAttributeAsRead("AXSelectedTextRange", candidate.element, selectionReadTimeout);
    if (!range || range->length != 0 || range->location < 0) return std::nullopt;
    const GoogleDocsTextRange caret{range->location, 0};
    std::string surface = surfaceID(candidate);
    bool tracks = false;
    switch (host_->truthMode()) {
        case GoogleDocsSurfaceTruthMode::selectionAnchoredProjection:
            tracks = canTrackInputBufferAtExactProjectedBoundary(candidate, caret, reader);
            break;
        case GoogleDocsSurfaceTruthMode::authoritativeReconciliation:
            tracks = host_->placementReader().placementProof(candidate, caret.location, surface, reader) &&
                     canTrackInputBufferAtSupportedDocumentEnd(candidate, caret, reader);
            break;
    }
    if (!tracks || !candidate.accessibilityProof.hasRequiredEditorAccessibility) return std::nullopt;
    return GoogleDocsInputBufferTrackingProof{.surfaceID = std::move(surface)};
}

bool Core::canTrackInputBufferAtExactProjectedBoundary(const Candidate& candidate, GoogleDocsTextRange selectedRange,
                                                       const Reader& reader) const {
    const auto resolution = host_->selectionResolver().resolve(candidate, selectedRange, reader);
    const auto readable = GoogleDocsDraftExtractor::readableAXDocumentTextRead(candidate, reader);
    // Near the start of a document whose text is not readable yet, the journal may stand in.
    if (!readable) return kindIsTrackable("", selectedRange, true);
    const auto& [text, source] = *readable;
    const auto* proof = resolution.terminalBoundaryRead.provenProof();
    if (proof && resolution.rawAXDocumentText && !SuggestionTextBytes::equals(text, *resolution.rawAXDocumentText)) {
        return false;
    }
    const auto semantic = resolution.semanticSelectedRange;
    const auto rawPrefix = GoogleDocsAXTextAnchor::rawCaretPrefix(text, semantic);
    if (!rawPrefix) return false;
    const std::string prefix = GoogleDocsTextNormalization::normalized(*rawPrefix);
    const auto marker = proof ? std::optional<std::string>(proof->markerIdentifier) : std::nullopt;

    std::optional<SuggestionPlacement> placement;
    if (selectedRange.isCaret()) {
        const std::string surface = surfaceID(candidate);
        if (auto extraction =
                host_->placementReader().projectedPlacement(candidate, selectedRange, prefix, marker, surface, reader)) {
            placement = std::move(extraction->placement);
        }
    }
    const bool authorized = proof && source == GoogleDocsDocumentTextSource::documentTextArea &&
                            proof->semanticSelectedRange == semantic &&
                            GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(*marker, semantic.location,
                                                                                proof->rawDocumentUTF16Length, text);
    if (!authorized) {
        // A caret prefix exists only for a collapsed caret, so the semantic location is the caret.
        if (!host_->boundaryResolver().acceptsTerminalBoundary(candidate, text, semantic.location, std::nullopt,
                                                               placement, reader)) {
            return false;
        }
    }
    if (!terminalSelectionRemainedStable(resolution, candidate, reader)) return false;
    if (!proof) return true;
    const auto reread = GoogleDocsDraftExtractor::directFocusedDocumentTextRead(candidate, reader).rawValue();
    return reread && SuggestionTextBytes::equals(*reread, text);
}

bool Core::canTrackInputBufferAtSupportedDocumentEnd(const Candidate& candidate, GoogleDocsTextRange selectedRange,
                                                     const Reader& reader) const {
    const auto resolution = host_->selectionResolver().resolve(candidate, selectedRange, reader);
    const auto readable = GoogleDocsDraftExtractor::readableAXDocumentTextRead(candidate, reader);
    if (!readable) return false;
    const std::string& text = readable->first;
    const auto semantic = resolution.semanticSelectedRange;
    bool authorized = false;
    if (const auto* proof = resolution.terminalBoundaryRead.provenProof()) {
        if (!resolution.rawAXDocumentText || !SuggestionTextBytes::equals(*resolution.rawAXDocumentText, text)) {
            return false;
        }
        authorized = proof->semanticSelectedRange == semantic &&
                     GoogleDocsAXTextAnchor::hasAuthorizedTerminalMarker(proof->markerIdentifier,
                                                                         proof->semanticSelectedRange.location,
                                                                         proof->rawDocumentUTF16Length, text);
    }
    const auto kindTest = [&] { return kindIsTrackable(text, semantic, false); };
    const auto length = static_cast<int64_t>(text::utf16Length(text));
    bool accepted = false;
    if (semantic.length != 0 || semantic.location < 0 || semantic.location >= length) {
        accepted = authorized || kindTest();
    } else {
        // Only invisible text after the caret: the document's end as far as typing goes.
        accepted = authorized || !visibleTextFollows(text, semantic.location) || kindTest();
    }
    return accepted && terminalSelectionRemainedStable(resolution, candidate, reader);
}

}  // namespace corvaline
