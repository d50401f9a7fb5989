#include "Apps/GoogleDocs/Core/State/GoogleDocsDraftTruthSession.h"

#include "Apps/GoogleDocs/Core/GoogleDocsTextNormalization.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Generation.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

#include <algorithm>

namespace corvaline {

namespace {

using CaptureFence = HostTextMutationCaptureFence;

std::optional<char32_t> lastScalar(std::string_view text) {
    const auto lastCharacter = text.substr(text::droppingLastGrapheme(text).size());
    const auto scalars = text::scalars(lastCharacter);
    if (scalars.empty()) return std::nullopt;
    return scalars.back();
}

bool sameIdentifier(const std::optional<std::string>& stored, std::string_view given) {
    return stored && text::canonicallyEquivalent(*stored, given);
}

CaptureFence::Snapshot readStartGenerations(const GoogleDocsScopedInputBuffer& snapshot) {
    return {.capturedGeneration = snapshot.hostTextMutationGenerationAtReadStart(),
            .hostDeliveryGeneration = snapshot.hostDeliveryGenerationAtReadStart(),
            .runtimeResolutionGeneration = snapshot.runtimeResolutionGenerationAtReadStart()};
}

}  // namespace

bool GoogleDocsDraftMutation::Insert::operator==(const Insert& other) const {
    return SuggestionTextBytes::equals(text, other.text);
}

GoogleDocsDraftTruthSession::GoogleDocsDraftTruthSession(GoogleDocsBrowserKind browserKind)
    : GoogleDocsDraftTruthSession(browserKind, 1, 1) {}

GoogleDocsDraftTruthSession::GoogleDocsDraftTruthSession(GoogleDocsBrowserKind browserKind, uint64_t nextMutationID,
                                                         uint64_t nextInjectedSegmentID)
    : browserKind_(browserKind),
      nextMutationID_(nextMutationID == 0 ? 1 : nextMutationID),
      nextInjectedSegmentID_(nextInjectedSegmentID == 0 ? 1 : nextInjectedSegmentID) {}

// MARK: Projection

std::optional<std::string> GoogleDocsDraftTruthSession::projectedDraft(std::string_view base,
                                                                       const std::vector<PendingMutation>& mutations) {
    std::string draft(base);
    for (const auto& pending : mutations) {
        if (const auto* insert = pending.mutation.as<GoogleDocsDraftMutation::Insert>()) {
            draft += insert->text;
        } else if (pending.mutation.is<GoogleDocsDraftMutation::DeleteBackward>()) {
            if (draft.empty()) return std::nullopt;
            draft.resize(text::droppingLastGrapheme(draft).size());
        } else {
            return std::nullopt;
        }
    }
    return draft;
}

std::optional<std::string> GoogleDocsDraftTruthSession::appendOnlyTextThroughFence() const {
    std::string appended;
    for (const auto& pending : pendingMutations_) {
        const auto* insert = pending.mutation.as<GoogleDocsDraftMutation::Insert>();
        if (!insert) return std::nullopt;
        appended += insert->text;
    }
    return appended;
}

std::optional<std::string> GoogleDocsDraftTruthSession::projectionOverAuthoritativeDraftOrEmpty() const {
    return projectedDraft(authoritativeDraft_.value_or(std::string()), pendingMutations_);
}

bool GoogleDocsDraftTruthSession::shouldIgnoreCollapsedTrailingSpaceInsert(std::string_view text) const {
    if (!GoogleDocsWhitespace::isCollapsibleSpaceOnly(text)) return false;
    const auto projected = projectionOverAuthoritativeDraftOrEmpty();
    if (!projected) return false;
    const auto last = lastScalar(*projected);
    return last && GoogleDocsWhitespace::isCollapsibleSpace(*last);
}

bool GoogleDocsDraftTruthSession::canRepresentDeleteBackward() const {
    const auto projected = projectionOverAuthoritativeDraftOrEmpty();
    if (!projected || projected->empty()) return false;
    const auto last = lastScalar(*projected);
    return last && !text::isNewline(*last);
}

// MARK: State changes

void GoogleDocsDraftTruthSession::append(GoogleDocsDraftMutation mutation, std::optional<uint64_t> generation) {
    pendingMutations_.push_back({.id = takeGeneration(nextMutationID_),
                                 .mutation = std::move(mutation),
                                 .injectedSegmentID = std::nullopt,
                                 .injectedTextProofState = std::nullopt,
                                 .hostTextMutationGeneration = generation});
}

void GoogleDocsDraftTruthSession::dropHostSettlement() {
    hostSettledMutationFence_.reset();
    hostSettledCaptureGeneration_.reset();
}

void GoogleDocsDraftTruthSession::clearDraftState() {
    surfaceID_.reset();
    authoritativeDraft_.reset();
    selectionProjectionAnchor_.reset();
    pendingMutations_.clear();
    dropHostSettlement();
}

bool GoogleDocsDraftTruthSession::storedSurfaceIs(std::string_view surfaceID) const {
    return sameIdentifier(surfaceID_, surfaceID);
}

void GoogleDocsDraftTruthSession::begin(const GoogleDocsDraftTruthScope& scope,
                                        std::optional<uint64_t> hostTextMutationGenerationFence,
                                        std::optional<uint64_t> hostTextMutationResolutionFence,
                                        bool allowsUnmutatedBaselineAcquisition) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (scope_ != scope) {
        clearDraftState();
        journaledHostTextMutationGeneration_.reset();
        scope_ = scope;
        baselineCaptureGenerationFence_ = hostTextMutationGenerationFence;
        baselineRuntimeResolutionFence_ = hostTextMutationResolutionFence;
        allowsUnmutatedBaselineAcquisition_ = allowsUnmutatedBaselineAcquisition;
        return;
    }
    // The same scope: a keystroke changes nothing, and a refresh renews the baseline only of a
    // journal that has adopted nothing and holds nothing.
    if (surfaceID_ || authoritativeDraft_ || !pendingMutations_.empty() || !allowsUnmutatedBaselineAcquisition) return;
    baselineCaptureGenerationFence_ = hostTextMutationGenerationFence;
    baselineRuntimeResolutionFence_ = hostTextMutationResolutionFence;
    allowsUnmutatedBaselineAcquisition_ = true;
}

void GoogleDocsDraftTruthSession::record(const GoogleDocsDraftMutation& mutation,
                                         std::optional<uint64_t> hostTextMutationGeneration) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!scope_) return;
    allowsUnmutatedBaselineAcquisition_ = false;
    dropHostSettlement();
    if (mutation.is<GoogleDocsDraftMutation::Invalidate>()) {
        clearDraftState();
        append(GoogleDocsDraftMutation::invalidate(), hostTextMutationGeneration);
    } else if (mutation.is<GoogleDocsDraftMutation::DeleteBackward>()) {
        if (canRepresentDeleteBackward()) {
            append(mutation, hostTextMutationGeneration);
        } else {
            clearDraftState();
            append(GoogleDocsDraftMutation::invalidate(), hostTextMutationGeneration);
        }
    } else if (const auto* insert = mutation.as<GoogleDocsDraftMutation::Insert>()) {
        // Docs collapses a space typed after a space; journaling it would put the projection
        // ahead of the document for good.
        if (!insert->text.empty() && !shouldIgnoreCollapsedTrailingSpaceInsert(insert->text)) {
            append(mutation, hostTextMutationGeneration);
        }
    }
    // The keystroke is accounted for even when it changed nothing the journal models.
    if (hostTextMutationGeneration) journaledHostTextMutationGeneration_ = hostTextMutationGeneration;
}

std::optional<uint64_t> GoogleDocsDraftTruthSession::recordInjectedText(std::string_view text,
                                                                        std::string_view surfaceID) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (text.empty() || !scope_ || !storedSurfaceIs(surfaceID) || shouldIgnoreCollapsedTrailingSpaceInsert(text)) {
        return std::nullopt;
    }
    const uint64_t id = takeGeneration(nextMutationID_);
    const uint64_t segment = takeGeneration(nextInjectedSegmentID_);
    pendingMutations_.push_back({.id = id,
                                 .mutation = GoogleDocsDraftMutation::insert(std::string(text)),
                                 .injectedSegmentID = segment,
                                 .injectedTextProofState = InjectedTextProofState::posted,
                                 .hostTextMutationGeneration = std::nullopt});
    dropHostSettlement();
    return segment;
}

bool GoogleDocsDraftTruthSession::markInjectedTextHostConsumed(uint64_t id, std::string_view surfaceID) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!storedSurfaceIs(surfaceID)) return false;
    const auto found = std::find_if(pendingMutations_.begin(), pendingMutations_.end(),
                                    [&](const PendingMutation& pending) { return pending.injectedSegmentID == id; });
    if (found == pendingMutations_.end()) return false;
    found->injectedTextProofState = InjectedTextProofState::hostConsumed;
    return true;
}

GoogleDocsInjectedTextRollbackOutcome GoogleDocsDraftTruthSession::rollbackInjectedText(uint64_t id,
                                                                                        std::string_view surfaceID) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!scope_ || !storedSurfaceIs(surfaceID)) return GoogleDocsInjectedTextRollbackOutcome::ignored();
    auto remaining = pendingMutations_;
    const auto found = std::find_if(remaining.begin(), remaining.end(),
                                    [&](const PendingMutation& pending) { return pending.injectedSegmentID == id; });
    if (found == remaining.end()) return GoogleDocsInjectedTextRollbackOutcome::ignored();
    remaining.erase(found);

    if (authoritativeDraft_ && projectedDraft(*authoritativeDraft_, remaining)) {
        pendingMutations_ = std::move(remaining);
        dropHostSettlement();
        return GoogleDocsInjectedTextRollbackOutcome::removed({.processIdentifier = scope_->processIdentifier,
                                                               .truthScopeID = scope_->opaqueID,
                                                               .surfaceID = std::string(surfaceID),
                                                               .readRequirement = draftReadRequirement()});
    }
    GoogleDocsDraftTruthRecoveryFence fence{.processIdentifier = scope_->processIdentifier,
                                            .truthScopeID = scope_->opaqueID,
                                            .surfaceID = std::string(surfaceID),
                                            .readRequirement = GoogleDocsDraftReadRequirement::immediate()};
    clear();
    return GoogleDocsInjectedTextRollbackOutcome::invalidated(std::move(fence));
}

void GoogleDocsDraftTruthSession::clear() {
    CORVALINE_ASSERT_MAIN_THREAD();
    clearDraftState();
    journaledHostTextMutationGeneration_.reset();
    baselineCaptureGenerationFence_.reset();
    baselineRuntimeResolutionFence_.reset();
    allowsUnmutatedBaselineAcquisition_ = false;
    scope_.reset();
}

// MARK: Host settlement

GoogleDocsDraftReadRequirement GoogleDocsDraftTruthSession::draftReadRequirement() const {
    if (!scope_ || pendingMutations_.empty()) return GoogleDocsDraftReadRequirement::immediate();
    const uint64_t last = pendingMutations_.back().id;
    const auto capture = CaptureFence::snapshot(scope_->processIdentifier);
    if (hostSettledMutationFence_ == last && hostSettledCaptureGeneration_ == capture.capturedGeneration) {
        return GoogleDocsDraftReadRequirement::immediate();
    }
    return GoogleDocsDraftReadRequirement::authoritativeAfterHostSettlement(last);
}

bool GoogleDocsDraftTruthSession::authorizeDraftRead(const GoogleDocsDraftReadRequirement& requirement) {
    CORVALINE_ASSERT_MAIN_THREAD();
    const auto* fenced = requirement.as<GoogleDocsDraftReadRequirement::AuthoritativeAfterHostSettlement>();
    if (!fenced) return true;
    if (!scope_ || pendingMutations_.empty() || pendingMutations_.back().id != fenced->mutationFence) return false;

    const auto capture = CaptureFence::snapshot(scope_->processIdentifier);
    bool settled = false;
    if (!capture.capturedGeneration) {
        settled = !journaledHostTextMutationGeneration_ && !capture.hostDeliveryGeneration &&
                  !capture.runtimeResolutionGeneration;
    } else {
        // The newest captured keystroke is the one journaled last, the browser has been handed
        // every captured keystroke and the runtime has resolved them all.
        settled = journaledHostTextMutationGeneration_ == capture.capturedGeneration &&
                  capture.hostDeliveryGeneration == journaledHostTextMutationGeneration_ &&
                  capture.runtimeResolutionGeneration == capture.capturedGeneration;
    }
    if (!settled) return false;
    hostSettledMutationFence_ = fenced->mutationFence;
    hostSettledCaptureGeneration_ = capture.capturedGeneration;
    return true;
}

// MARK: Snapshot

std::optional<GoogleDocsProjectedSelectionProof> GoogleDocsDraftTruthSession::makeProjectedSelectionProof(
    std::string_view projectedDraft) const {
    if (!surfaceID_ || surfaceID_->empty() || !selectionProjectionAnchor_) return std::nullopt;
    const auto length = static_cast<int64_t>(text::utf16Length(projectedDraft));
    const auto reported = selectionProjectionAnchor_->expectedReportedSelectionLocation(length);
    const auto rawEnd = selectionProjectionAnchor_->expectedRawAXSemanticEndLocation(length);
    if (!reported || !rawEnd) return std::nullopt;
    // The proof refuses a semantic end past the raw end and a marker that is not a UUID.
    return GoogleDocsProjectedSelectionProof::make(*surfaceID_, length, *rawEnd, *reported,
                                                   selectionProjectionAnchor_->terminalMarkerIdentifier());
}

GoogleDocsScopedInputBuffer GoogleDocsDraftTruthSession::snapshot() const {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!scope_) return GoogleDocsScopedInputBuffer::empty();

    const uint64_t fence = pendingMutations_.empty() ? 0 : pendingMutations_.back().id;
    const auto capture = CaptureFence::snapshot(scope_->processIdentifier);
    std::optional<std::string> projected;
    if (authoritativeDraft_) projected = projectedDraft(*authoritativeDraft_, pendingMutations_);
    std::optional<GoogleDocsProjectedSelectionProof> proof;
    if (projected) proof = makeProjectedSelectionProof(*projected);
    std::optional<uint64_t> settledFence;
    if (hostSettledMutationFence_ == fence && hostSettledCaptureGeneration_ == capture.capturedGeneration) {
        settledFence = fence;
    }

    GoogleDocsScopedInputBuffer::Fields fields;
    if (auto appended = appendOnlyTextThroughFence()) {
        fields.text = std::move(*appended);
        fields.baseDraft = authoritativeDraft_;
        fields.isAppendOnlySinceBaseDraft = authoritativeDraft_.has_value();
        fields.projectedSelectionProof = proof;
    } else if (projected) {
        fields.baseDraft = projected;
        fields.projectedSelectionProof = proof;
    }
    fields.surfaceID = surfaceID_;
    fields.truthScopeID = scope_->opaqueID;
    fields.mutationFence = fence;
    fields.expectedDocumentID = scope_->expectedDocumentID;
    fields.expectedDocumentTabID = scope_->expectedDocumentTabID;
    fields.processIdentifier = scope_->processIdentifier;
    fields.hostTextMutationGenerationAtReadStart = capture.capturedGeneration;
    fields.hostDeliveryGenerationAtReadStart = capture.hostDeliveryGeneration;
    fields.runtimeResolutionGenerationAtReadStart = capture.runtimeResolutionGeneration;
    fields.journaledHostTextMutationGeneration = journaledHostTextMutationGeneration_;
    fields.baselineCaptureGenerationFence = baselineCaptureGenerationFence_;
    fields.baselineRuntimeResolutionFence = baselineRuntimeResolutionFence_;
    fields.hostSettledMutationFence = settledFence;
    for (const auto& pending : pendingMutations_) {
        if (pending.id > fence || !pending.injectedSegmentID) continue;
        ++fields.pendingInjectedTextCount;
        if (pending.injectedTextProofState == InjectedTextProofState::hostConsumed) {
            ++fields.hostConsumedInjectedTextCount;
        }
    }
    fields.surfaceReadIntent = settledFence || allowsUnmutatedBaselineAcquisition_
                                   ? GoogleDocsSurfaceReadIntent::allowStructuralDiscovery
                                   : GoogleDocsSurfaceReadIntent::cachedStructureOnly;
    return GoogleDocsScopedInputBuffer(std::move(fields));
}

// MARK: Reconciliation

bool GoogleDocsDraftTruthSession::reconcile(
    const GoogleDocsScopedInputBuffer& snapshot, const SuggestionSurfaceState& surface,
    GoogleDocsDraftSource draftSource,
    const std::optional<GoogleDocsSelectionProjectionAnchor>& selectionProjectionAnchor) {
    CORVALINE_ASSERT_MAIN_THREAD();
    if (!scope_ || !snapshot.mutationFence() || !snapshot.truthScopeID() ||
        !text::canonicallyEquivalent(*snapshot.truthScopeID(), scope_->opaqueID)) {
        return false;
    }
    const uint64_t fence = *snapshot.mutationFence();
    const int32_t process = scope_->processIdentifier;
    const auto atReadStart = readStartGenerations(snapshot);

    // Nothing was captured, delivered or resolved since the snapshot, and the browser had been
    // handed every captured keystroke when it was taken.
    if (CaptureFence::snapshot(process) != atReadStart) return false;
    if (atReadStart.hostDeliveryGeneration != atReadStart.capturedGeneration) return false;
    const bool isFirstReadOfScope = !snapshot.baseDraft() && fence == 0;
    if (!isFirstReadOfScope && snapshot.journaledHostTextMutationGeneration() != atReadStart.capturedGeneration) {
        return false;
    }
    if (std::any_of(pendingMutations_.begin(), pendingMutations_.end(),
                    [&](const PendingMutation& pending) { return pending.id > fence; })) {
        return false;
    }
    if (snapshot.surfaceID() && !text::canonicallyEquivalent(*snapshot.surfaceID(), surface.surfaceID)) {
        clear();
        return false;
    }

    const bool isVerified = draftSource == GoogleDocsDraftSource::verifiedAXDocumentText;
    if (isFirstReadOfScope) {
        if (!allowsUnmutatedBaselineAcquisition_ || !isVerified) return false;
        // The read saw exactly the keystrokes that existed when the scope began.
        const auto baseline = snapshot.baselineCaptureGenerationFence();
        const auto resolution = snapshot.baselineRuntimeResolutionFence();
        if (!baseline) {
            if (atReadStart.capturedGeneration || resolution || atReadStart.runtimeResolutionGeneration) return false;
        } else if (atReadStart.capturedGeneration != baseline || resolution != baseline ||
                   atReadStart.runtimeResolutionGeneration != baseline) {
            return false;
        }
    } else if (!snapshot.baseDraft()) {
        if (snapshot.hostSettledMutationFence() != fence || !isVerified) return false;
    } else {
        std::optional<std::string> expected;
        if (snapshot.isAppendOnlySinceBaseDraft()) {
            expected = *snapshot.baseDraft() + snapshot.text();
        } else if (snapshot.text().empty()) {
            expected = *snapshot.baseDraft();
        }
        const bool agrees = expected && SuggestionTextBytes::equals(*expected, surface.draft);
        if (!isVerified) {
            // A read built on the journal's own buffer confirms the journal but proves nothing
            // new: it is kept only while no keystroke has been captured since.
            if (!agrees) return false;
            return CaptureFence::withStableSnapshot(atReadStart, process, [] {});
        }
        // A verified read that contradicts the journal wins, unless injected text is still
        // unaccounted for.
        if (!agrees && snapshot.pendingInjectedTextCount() != 0) return false;
    }

    if (selectionProjectionAnchor &&
        selectionProjectionAnchor->semanticEndUTF16Location() != static_cast<int64_t>(text::utf16Length(surface.draft))) {
        return false;
    }

    return CaptureFence::withStableSnapshot(atReadStart, process, [&] {
        std::erase_if(pendingMutations_, [&](const PendingMutation& pending) { return pending.id <= fence; });
        surfaceID_ = surface.surfaceID;
        authoritativeDraft_ = surface.draft;
        selectionProjectionAnchor_ = selectionProjectionAnchor;
        journaledHostTextMutationGeneration_ = atReadStart.capturedGeneration;
        baselineCaptureGenerationFence_.reset();
        baselineRuntimeResolutionFence_.reset();
        allowsUnmutatedBaselineAcquisition_ = false;
        dropHostSettlement();
    });
}

GoogleDocsDraftMutation GoogleDocsDraftMutation::insert(std::string text) { return {Insert{std::move(text)}}; }

GoogleDocsDraftMutation GoogleDocsDraftMutation::deleteBackward() { return {DeleteBackward{}}; }

GoogleDocsDraftMutation GoogleDocsDraftMutation::invalidate() { return {Invalidate{}}; }

GoogleDocsDraftReadRequirement GoogleDocsDraftReadRequirement::authoritativeAfterHostSettlement(
    uint64_t mutationFence) {
    return {AuthoritativeAfterHostSettlement{mutationFence}};
}

GoogleDocsDraftReadRequirement GoogleDocsDraftReadRequirement::immediate() { return {Immediate{}}; }

GoogleDocsInjectedTextRollbackOutcome GoogleDocsInjectedTextRollbackOutcome::removed(
    GoogleDocsDraftTruthRecoveryFence fence) {
    return {Removed{std::move(fence)}};
}

GoogleDocsInjectedTextRollbackOutcome GoogleDocsInjectedTextRollbackOutcome::invalidated(
    GoogleDocsDraftTruthRecoveryFence fence) {
    return {Invalidated{std::move(fence)}};
}

GoogleDocsInjectedTextRollbackOutcome GoogleDocsInjectedTextRollbackOutcome::ignored() { return {Ignored{}}; }

}  // namespace corvaline

std::size_t std::hash<corvaline::GoogleDocsDraftTruthScope>::operator()(
    const corvaline::GoogleDocsDraftTruthScope& scope) const noexcept {
    std::size_t seed = 0;
    const auto combine = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::string>{}(scope.opaqueID));
    combine(std::hash<std::string>{}(scope.expectedDocumentID));
    combine(std::hash<std::string>{}(scope.expectedDocumentTabID));
    combine(std::hash<std::string_view>{}(corvaline::name(scope.browserKind)));
    combine(std::hash<int32_t>{}(scope.processIdentifier));
    return seed;
}

namespace corvaline {

template class CaseVariant<
    GoogleDocsDraftMutation::Insert, GoogleDocsDraftMutation::DeleteBackward,
    GoogleDocsDraftMutation::Invalidate>;
template class CaseVariant<
    GoogleDocsDraftReadRequirement::AuthoritativeAfterHostSettlement,
    GoogleDocsDraftReadRequirement::Immediate>;
template class CaseVariant<
    GoogleDocsInjectedTextRollbackOutcome::Removed, GoogleDocsInjectedTextRollbackOutcome::Invalidated,
    GoogleDocsInjectedTextRollbackOutcome::Ignored>;

}  // namespace corvaline
