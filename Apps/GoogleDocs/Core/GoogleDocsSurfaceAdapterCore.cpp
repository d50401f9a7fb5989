#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterCore.h"

#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsBrowserURLExtractor.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsStructuralNodeValidator.h"
#include "Apps/GoogleDocs/Core/GoogleDocsBrowserURLPolicy.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceIdentity.h"
#include "Platform/Core/Identifiers.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

namespace corvaline {

using Core = GoogleDocsSurfaceAdapterCore;
using Finder = GoogleDocsFocusedEditableFinder;
using Policy = GoogleDocsBrowserURLPolicy;

namespace {

std::optional<std::string> usableURL(const std::optional<std::string>& url) {
    return url ? Policy::normalizedURL(*url) : std::nullopt;
}

bool sameText(const std::optional<std::string>& text, std::string_view other) {
    return text && text::canonicallyEquivalent(*text, other);
}

}  // namespace

std::string Core::surfaceID(const Candidate& candidate) const {
    return GoogleDocsSurfaceIdentity::surfaceID(host_->browserKind(), candidate.pageURL, candidate.webAreaTitle,
                                                candidate.composeFrame);
}

std::optional<Core::Candidate> Core::focusedLiveCandidate(const AXUIElement& root,
                                                          const std::optional<std::string>& pageURL,
                                                          const Reader& reader) const {
    return focusedLiveCandidate(root, pageURL, host_->browserKind(), host_->candidateAccess().discoveryPolicy(), reader,
                                Finder::currentTaskCancellation());
}

std::optional<Core::Candidate> Core::focusedLiveCandidate(const AXUIElement& root,
                                                          const std::optional<std::string>& pageURL,
                                                          GoogleDocsBrowserKind browserKind,
                                                          GoogleDocsFocusedEditableDiscoveryPolicy discoveryPolicy,
                                                          const Reader& reader, const Finder::CancellationCheck& isCancelled) {
    if (isCancelled && isCancelled()) return std::nullopt;
    auto url = usableURL(pageURL);
    if (!url) {
        const std::optional<AXUIElement> application = root;
        url = discoveryPolicy == GoogleDocsFocusedEditableDiscoveryPolicy::focusedWindow
                  ? GoogleDocsBrowserURLExtractor::extract(application, reader)
                  : GoogleDocsBrowserURLExtractor::extractFromFocusedAncestry(application, reader);
    }
    if (!url || !Policy::documentID(url)) return std::nullopt;
    const auto focused = reader.elementAttribute("AXFocusedUIElement", root, Finder::elementReadTimeout);
    const auto window = reader.elementAttribute("AXFocusedWindow", root, Finder::elementReadTimeout);
    if (focused) {
        if (auto candidate =
                Finder::findViaFocusChain(*focused, window, *url, true, browserKind, discoveryPolicy, reader, isCancelled)) {
            return candidate;
        }
    }
    if (window) {
        return Finder::findByBoundedTraversal(*window, *url, true, browserKind, discoveryPolicy, reader, isCancelled);
    }
    return std::nullopt;
}

std::optional<GoogleDocsLiveCandidateCache::Entry> Core::liveCandidateEntry(GoogleDocsBrowserKind browserKind,
                                                                            const AXUIElement& root,
                                                                            const Candidate& candidate) {
    const std::optional<std::string> url = candidate.pageURL;
    auto documentID = Policy::documentID(url);
    auto documentTabID = Policy::documentTabID(url);
    if (!documentID || !documentTabID) return std::nullopt;
    return GoogleDocsLiveCandidateCache::Entry{
        .cacheIdentity = makeUUIDString(),
        .root = root,
        .candidate = candidate,
        .documentID = std::move(*documentID),
        .documentTabID = std::move(*documentTabID),
        .surfaceID = GoogleDocsSurfaceIdentity::surfaceID(browserKind, candidate.pageURL, candidate.webAreaTitle,
                                                          candidate.composeFrame)};
}

std::optional<GoogleDocsLiveCandidateCache::Entry> Core::recordLiveCandidate(const AXUIElement& root,
                                                                             const Candidate& candidate) const {
    if (host_->candidateAccess().cacheMode() != GoogleDocsCandidateCacheMode::reusable) return std::nullopt;
    auto entry = liveCandidateEntry(host_->browserKind(), root, candidate);
    if (entry) liveCandidateCache_->record(*entry);
    return entry;
}

std::optional<GoogleDocsLiveCandidateRead> Core::discoveredLiveCandidateRead(const AXUIElement& root,
                                                                             const std::optional<std::string>& pageURL,
                                                                             const Reader& reader) const {
    auto candidate = focusedLiveCandidate(root, pageURL, reader);
    if (!candidate) return std::nullopt;
    const auto entry = recordLiveCandidate(root, *candidate);
    return GoogleDocsLiveCandidateRead{.root = root,
                                       .candidate = std::move(*candidate),
                                       .cacheIdentity = entry ? std::optional(entry->cacheIdentity) : std::nullopt};
}

std::optional<GoogleDocsLiveCandidateRead> Core::liveCandidateRead(GoogleDocsCandidateAccessRead read,
                                                                   const std::optional<AXUIElement>& root,
                                                                   const std::optional<std::string>& pageURL,
                                                                   const GoogleDocsScopedInputBuffer& inputBuffer,
                                                                   const Reader& reader) const {
    const auto route = host_->candidateAccess().candidateAccessRoute(read, inputBuffer);
    if (route != GoogleDocsCandidateAccessRoute::freshDiscovery) {
        if (auto cached = fastLiveCandidateRead(root, pageURL, inputBuffer.expectedDocumentID(),
                                                inputBuffer.expectedDocumentTabID(), inputBuffer.surfaceID(), reader)) {
            return cached;
        }
        if (route == GoogleDocsCandidateAccessRoute::cachedCandidateOnly) return std::nullopt;
    }
    if (!root) return std::nullopt;
    return discoveredLiveCandidateRead(*root, pageURL, reader);
}

std::optional<GoogleDocsLiveCandidateRead> Core::fastLiveCandidateRead(
    const std::optional<AXUIElement>& root, const std::optional<std::string>& expectedPageURL,
    const std::optional<std::string>& expectedDocumentID, const std::optional<std::string>& expectedDocumentTabID,
    const std::optional<std::string>& expectedSurfaceID, const Reader& reader) const {
    if (!root) return std::nullopt;
    // Everything below reads the page without the lock, on this copy.
    const auto entry = liveCandidateCache_->storedEntry();
    if (!entry) return std::nullopt;
    const auto drop = [&]() -> std::optional<GoogleDocsLiveCandidateRead> {
        liveCandidateCache_->clear(*entry);
        return std::nullopt;
    };
    const Candidate& cached = entry->candidate;
    if (!(entry->root == *root)) return drop();

    const auto webAreaURL = usableURL(reader.stringAttribute("AXURL", cached.webArea, Finder::elementReadTimeout));
    if (!webAreaURL) return drop();
    const auto expectedURL = usableURL(expectedPageURL).value_or(*webAreaURL);
    const std::optional<std::string> expected = expectedURL;
    if (!Policy::identifiesSameDocumentRoute(webAreaURL, expected)) return drop();
    const auto documentID = Policy::documentID(expected);
    const auto documentTabID = Policy::documentTabID(expected);
    if (!documentID || !documentTabID) return drop();
    if (!sameText(documentID, entry->documentID) || !sameText(documentTabID, entry->documentTabID)) return drop();

    const auto focused = reader.elementAttribute("AXFocusedUIElement", *root, Finder::elementReadTimeout);
    if (!focused || !focusChain(*focused, cached.element, reader)) return drop();
    const auto frame = reader.frame(cached.editorElement, Finder::elementReadTimeout);
    if (!frame || !isFiniteNonEmpty(*frame)) return drop();
    const auto validation = host_->candidateAccess().cachedCandidateValidation();
    if (!GoogleDocsStructuralNodeValidator::hasValidStructuralNodes(cached, validation, false, reader,
                                                                    Finder::currentTaskCancellation())) {
        return drop();
    }
    if (validation == GoogleDocsCachedCandidateValidation::domIdentifiedEditorStructure &&
        (!cached.caretElement || !focusChain(*cached.caretElement, cached.editorElement, reader))) {
        return drop();
    }
    const auto title = reader.stringAttribute("AXTitle", cached.webArea, Finder::elementReadTimeout).value_or(cached.webAreaTitle);
    const auto composeFrame = suggestionRect(*frame);
    const auto freshSurfaceID = GoogleDocsSurfaceIdentity::surfaceID(host_->browserKind(), expectedURL, title, composeFrame);
    if (!text::canonicallyEquivalent(freshSurfaceID, entry->surfaceID)) return drop();

    // The caller's expectations: a page that does not meet them may still be another read's.
    if (expectedDocumentID && !sameText(documentID, *expectedDocumentID)) return std::nullopt;
    if (expectedDocumentTabID && !sameText(documentTabID, *expectedDocumentTabID)) return std::nullopt;
    if (expectedSurfaceID && !text::canonicallyEquivalent(*expectedSurfaceID, freshSurfaceID)) return std::nullopt;

    Candidate candidate = cached;
    candidate.pageURL = expectedURL;
    candidate.webAreaTitle = title;
    candidate.composeFrame = composeFrame;
    return GoogleDocsLiveCandidateRead{.root = *root, .candidate = std::move(candidate), .cacheIdentity = entry->cacheIdentity};
}

bool GoogleDocsSurfaceAdapterCore::terminalSelectionRemainedStable(
    const GoogleDocsSelectionResolution& resolution,
    const GoogleDocsFocusedEditableFinder::FocusedEditableCandidate& candidate, const AXReading<AXUIElement>& reader) {
    if (!resolution.terminalBoundaryRead.is<GoogleDocsTerminalBoundaryRead::Proven>()) return true;
    const auto range = reader.textRangeAttribute("AXSelectedTextRange", candidate.element, selectionReadTimeout);
    return range && range->location == resolution.reportedSelectedRange.location &&
           range->length == resolution.reportedSelectedRange.length;
}

bool GoogleDocsSurfaceAdapterCore::focusChain(const AXUIElement& start, const AXUIElement& target,
                                              const AXReading<AXUIElement>& reader) {
    std::optional<AXUIElement> current = start;
    for (int compared = 0; compared < 18 && current; ++compared) {
        if (reader.elementsEqual(*current, target)) return true;
        current = reader.elementAttribute("AXParent", *current, parentReadTimeout);
    }
    return false;
}

}  // namespace corvaline
