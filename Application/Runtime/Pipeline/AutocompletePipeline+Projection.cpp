// Turning the anchored writing contract and the change between two surface proofs into a new
// writing contract: typed text extends the prompt, deleted trailing spaces shorten it, and a
// whitespace rewrite by the app at the seam between live and typed-ahead text is reconciled.

#include "Application/Runtime/Pipeline/AutocompletePipeline.h"

#include <utility>
#include <vector>

#include "AutoComplete/Session/AutocompleteBoundaryWhitespace.h"
#include "AutoComplete/Session/AutocompleteSessionCore.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Core/UnicodeTextWalks.h"
#include "SuggestionHandoff/SuggestionStringEquality.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline {

namespace {

using Scalars = std::vector<char32_t>;

std::string encoded(const Scalars& scalars, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t index = from; index < to; ++index) text::appendScalar(text, scalars[index]);
    return text;
}

// Empty, or inline boundary whitespace only.
bool isEmptyOrBoundaryWhitespace(const std::string& text) {
    return text.empty() || AutocompleteBoundaryWhitespace::isInlineBoundaryWhitespaceOnly(text);
}

}  // namespace

std::optional<AutocompletePipeline::ProjectedWriting> AutocompletePipeline::projectedWritingContract(
    const std::optional<WritingAutocompleteContract>& writing, const SuggestionSurfaceState& previousSurface,
    const SuggestionSurfaceState& projectedSurface) {
    if (!writing) return std::nullopt;
    const WritingAutocompleteContract& w = *writing;
    if (!sameSuggestionString(w.surfaceID(), previousSurface.surfaceID) ||
        !sameSuggestionString(w.surfaceID(), projectedSurface.surfaceID)) {
        return std::nullopt;
    }
    if (projectedSurface.revisionId < previousSurface.revisionId) return std::nullopt;
    for (const SuggestionSurfaceState* surface : {&previousSurface, &projectedSurface}) {
        if (surface->surroundingContextObservationRevision &&
            w.surroundingContextObservationRevision() != surface->surroundingContextObservationRevision) {
            return std::nullopt;
        }
    }
    const std::optional<PromptUserDraftBase> base = projectedPromptUserDraftBase(w, previousSurface);
    if (!base) return std::nullopt;

    std::string draft;
    std::optional<std::string> inserted;
    std::string mode;
    if (std::optional<std::string> reconciled =
            projectionBoundaryWhitespacePromptUserDraft(previousSurface, projectedSurface, base->promptUserDraft)) {
        draft = std::move(*reconciled);
        inserted = SuggestionTextBytes::droppingPrefix(previousSurface.draft, projectedSurface.draft);
        mode = "projectionBoundaryWhitespaceReconciled";
    } else if (std::optional<std::string> typed =
                   SuggestionTextBytes::droppingPrefix(previousSurface.draft, projectedSurface.draft)) {
        draft = base->promptUserDraft + *typed;
        inserted = std::move(typed);
        mode = base->mode;
    } else if (std::optional<std::string> removed =
                   SuggestionTextBytes::droppingPrefix(projectedSurface.draft, previousSurface.draft);
               removed && AutocompleteBoundaryWhitespace::isInlineBoundaryWhitespaceOnly(*removed)) {
        std::optional<std::string> shortened = SuggestionTextBytes::droppingSuffix(*removed, base->promptUserDraft);
        if (!shortened) return std::nullopt;
        draft = std::move(*shortened);
        mode = "shortenedSurfaceDraft";
    } else {
        return std::nullopt;
    }

    std::optional<std::string_view> insertedView;
    if (inserted) insertedView = *inserted;
    const std::optional<WritingPromptProjection> projection =
        w.promptProjectionConstraints().projectPrompt(w.promptPrefix(), draft, insertedView);
    if (!projection) return std::nullopt;
    if (projection->didAdvanceTailWindow) mode += "+promptTailWindowAdvanced";

    WritingAutocompleteContract projected({
        .surfaceID = projectedSurface.surfaceID,
        .revisionId = projectedSurface.revisionId,
        .surroundingContextObservationRevision = w.surroundingContextObservationRevision(),
        .promptPrefix = w.promptPrefix(),
        .promptContextFrameID = w.promptContextFrameID(),
        .promptCapacityFallback = w.promptCapacityFallback(),
        .promptProjectionConstraints = w.promptProjectionConstraints(),
        .promptUserDraft = projection->promptUserDraft,
        .userDraft = projectedSurface.draft,
    });
    return ProjectedWriting{.writing = std::move(projected), .mode = std::move(mode)};
}

std::optional<AutocompletePipeline::PromptUserDraftBase> AutocompletePipeline::projectedPromptUserDraftBase(
    const WritingAutocompleteContract& writing, const SuggestionSurfaceState& previousSurface) {
    std::optional<std::string> rest = SuggestionTextBytes::droppingPrefix(writing.userDraft(), previousSurface.draft);
    if (!rest) return std::nullopt;
    if (writing.userDraft().empty()) {
        if (!writing.promptUserDraft().empty()) return std::nullopt;
    } else if (writing.promptUserDraft().empty() ||
               !SuggestionTextBytes::hasSuffix(writing.userDraft(), writing.promptUserDraft())) {
        return std::nullopt;
    }
    std::string mode = rest->empty() ? "exactSurfaceDraft" : "extendedSurfaceDraft";
    return PromptUserDraftBase{.promptUserDraft = writing.promptUserDraft() + *rest, .mode = std::move(mode)};
}

std::optional<std::string> AutocompletePipeline::projectionBoundaryWhitespacePromptUserDraft(
    const SuggestionSurfaceState& previousSurface, const SuggestionSurfaceState& projectedSurface,
    const std::string& promptUserDraft) {
    if (previousSurface.proofKind != SuggestionSurfaceProofKind::projected ||
        projectedSurface.proofKind != SuggestionSurfaceProofKind::live || !previousSurface.projectionBaseDraft) {
        return std::nullopt;
    }
    const std::string& liveBase = *previousSurface.projectionBaseDraft;
    if (!SuggestionTextBytes::hasSuffix(previousSurface.draft, promptUserDraft)) return std::nullopt;
    std::optional<std::string> typed = SuggestionTextBytes::droppingPrefix(liveBase, previousSurface.draft);
    if (!typed || typed->empty()) return std::nullopt;
    // A view of the live draft before the typed text: the comparison reads invalid bytes as
    // U+FFFD, as a repaired copy would hold them.
    if (!SuggestionTextBytes::hasSuffix(projectedSurface.draft, *typed)) return std::nullopt;
    const std::string_view projectedDraft = projectedSurface.draft;
    const std::string_view liveNow = projectedDraft.substr(0, projectedDraft.size() - typed->size());
    if (!boundaryWhitespaceEquivalent(liveBase, liveNow)) return std::nullopt;
    return applyingBoundaryWhitespaceEdit(previousSurface.draft, projectedSurface.draft, promptUserDraft);
}

bool AutocompletePipeline::boundaryWhitespaceEquivalent(std::string_view a, std::string_view b) {
    // Only what follows the common prefix is compared, so the drafts' shared start is not decoded.
    const text::ScalarPrefixEnd common = text::commonScalarPrefixEnd(a, b);
    const std::string leftRest = text::repairingInvalidUTF8(a.substr(common.first));
    const std::string rightRest = text::repairingInvalidUTF8(b.substr(common.second));
    if (leftRest.empty() && rightRest.empty()) return false;
    return isEmptyOrBoundaryWhitespace(leftRest) && isEmptyOrBoundaryWhitespace(rightRest);
}

std::optional<std::string> AutocompletePipeline::applyingBoundaryWhitespaceEdit(std::string_view from, std::string_view to,
                                                                                std::string_view promptUserDraft) {
    const Scalars o = text::scalars(from);
    const Scalars n = text::scalars(to);
    const Scalars p = text::scalars(promptUserDraft);
    std::size_t i = 0;
    while (i < o.size() && i < n.size() && o[i] == n[i]) ++i;
    std::size_t j = 0;
    while (j < o.size() - i && j < n.size() - i && o[o.size() - 1 - j] == n[n.size() - 1 - j]) ++j;
    const std::string removed = encoded(o, i, o.size() - j);
    const std::string inserted = encoded(n, i, n.size() - j);
    if (!isEmptyOrBoundaryWhitespace(removed) || !isEmptyOrBoundaryWhitespace(inserted)) return std::nullopt;
    if (removed.empty() && inserted.empty()) return std::nullopt;

    if (p.size() > o.size()) return std::nullopt;
    const std::size_t w = o.size() - p.size();
    for (std::size_t index = 0; index < p.size(); ++index) {
        if (p[index] != o[w + index]) return std::nullopt;
    }
    const std::size_t removedCount = o.size() - j - i;
    if (i < w || i - w + removedCount > p.size()) return std::nullopt;
    return encoded(p, 0, i - w) + inserted + encoded(p, i - w + removedCount, p.size());
}

bool AutocompletePipeline::isProjectedIdleKeystrokeUpdate(const AutocompleteSessionUpdate& update) {
    return !update.modelRequest && update.display.is<AutocompleteDisplayUpdate::Unchanged>() &&
           update.routingOutcome == AutocompleteSessionRoutingOutcome::projectedIdleKeystroke;
}

std::optional<AutocompleteSessionUpdate> AutocompletePipeline::recoverProjectedIdleKeystroke(
    const AutocompleteSessionUpdate& update, const std::optional<SuggestionSurfaceState>& previousSurface) {
    if (!isProjectedIdleKeystrokeUpdate(update) || update.requiredReadScope != AutocompleteReadScope::surfaceOnly ||
        !previousSurface || !update.surfaceProof || update.surfaceProof->proofKind != SuggestionSurfaceProofKind::projected) {
        return std::nullopt;
    }
    const WritingProjectionAnchor* anchor = usableWritingProjectionAnchor();
    if (!anchor) return std::nullopt;
    std::optional<ProjectedWriting> projected = projectedWritingContract(anchor->writing, *previousSurface, *update.surfaceProof);
    if (!projected) return std::nullopt;
    AutocompleteSessionUpdate recovered = session_.update(projected->writing, *update.surfaceProof, std::nullopt);
    return appendingDecision(std::move(recovered), "writing.projectedIdleKeystrokeRecovered",
                             [mode = projected->mode] { return projectionModeFields(mode); });
}

AutocompleteSessionUpdate AutocompletePipeline::fullContextFallbackForUnrecoveredProjectedIdleKeystroke(
    const AutocompleteSessionUpdate& update, const SuggestionInteraction& /*interaction*/) {
    if (!isProjectedIdleKeystrokeUpdate(update) || update.requiredReadScope != AutocompleteReadScope::surfaceOnly) {
        return update;
    }
    AutocompleteSessionUpdate fallback = update;
    fallback.requiredReadScope = AutocompleteReadScope::fullContext;
    return fallback;
}

AutocompleteSessionDecision::Fields AutocompletePipeline::projectionModeFields(const std::string& mode) {
    return {{"projectionMode", mode}};
}

AutocompleteSessionUpdate AutocompletePipeline::appendingDecision(
    AutocompleteSessionUpdate update, std::string name, const std::function<AutocompleteSessionDecision::Fields()>& fields) {
    update.decisions.push_back(AutocompleteSessionDecision(std::move(name), fields));
    return update;
}

}  // namespace corvaline
