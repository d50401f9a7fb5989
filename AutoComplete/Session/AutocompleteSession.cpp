// Lifecycle, identifiers, the full-context recovery obligation and the physical display hooks;
// the read-only accessors, the display lifecycle's diagnostics and the session's own records.

#include "AutoComplete/Session/AutocompleteSession.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "AutoComplete/Session/AutocompleteIdentifiers.h"
#include "AutoComplete/Session/AutocompleteUTF8Text.h"
#include "AutoComplete/Session/Internal/AutocompleteSessionRules.h"
#include "Platform/Core/Generation.h"

namespace corvaline {

using namespace sessionrules;

uint64_t sessionrules::takeWrapping(uint64_t& counter) { return takeGeneration(counter); }

AutocompleteSession::AutocompleteSession(std::shared_ptr<AutocompleteTextMeasuring> textMeasurer,
                                         AutocompleteSessionConfiguration configuration)
    : configuration(std::move(configuration)),
      textMeasurer(std::move(textMeasurer)),
      surfaceRefreshCoordinator(this->configuration.surfaceSettlementPolicy()) {
    assert(this->textMeasurer);
}

AutocompleteOpportunityID AutocompleteSession::makeOpportunityID() {
    if (suggestionOpportunity) return AutocompleteOpportunityID::physical(suggestionOpportunity->id);
    return AutocompleteOpportunityID::sessionGenerated(
        takeWrapping(nextSessionGeneratedOpportunityID));
}

void AutocompleteSession::noteSuggestionOpportunity(SuggestionOpportunity opportunity) {
    suggestionOpportunity = std::move(opportunity);
}

AutocompleteFullContextRecoveryObligation AutocompleteSession::requireFullContextRecovery(const std::string& surfaceID) {
    if (fullContextRecoveryObligation && AutocompleteIdentifiers::same(fullContextRecoveryObligation->surfaceID, surfaceID)) {
        return *fullContextRecoveryObligation;
    }
    fullContextRecoveryObligation = AutocompleteFullContextRecoveryObligation{
        .id = takeWrapping(nextFullContextRecoveryObligationID), .surfaceID = surfaceID};
    return *fullContextRecoveryObligation;
}

void AutocompleteSession::fulfillFullContextRecovery(const std::string& surfaceID) {
    if (fullContextRecoveryObligation && AutocompleteIdentifiers::same(fullContextRecoveryObligation->surfaceID, surfaceID)) {
        fullContextRecoveryObligation.reset();
    }
}

std::optional<AutocompleteSession> AutocompleteSession::physicalAcceptanceSession(
    const AutocompleteSession& preservingIdentifierHighWaterMarksFrom) const {
    if (!hasVisibleRenderedDisplay()) return std::nullopt;
    const AutocompleteSession& other = preservingIdentifierHighWaterMarksFrom;
    AutocompleteSession copy = *this;
    copy.nextRequestID = std::max(nextRequestID, other.nextRequestID);
    copy.nextDisplayID = std::max(nextDisplayID, other.nextDisplayID);
    copy.nextSessionGeneratedOpportunityID =
        std::max(nextSessionGeneratedOpportunityID, other.nextSessionGeneratedOpportunityID);
    copy.nextPhysicalDisplayOperationID = std::max(nextPhysicalDisplayOperationID, other.nextPhysicalDisplayOperationID);
    copy.nextFullContextRecoveryObligationID =
        std::max(nextFullContextRecoveryObligationID, other.nextFullContextRecoveryObligationID);
    copy.fullContextRecoveryObligation = other.fullContextRecoveryObligation;
    copy.physicalDisplayLedger = other.physicalDisplayLedger;
    return copy;
}

void AutocompleteSession::adoptCommittedPhysicalAcceptanceState(const AutocompleteSession& other) {
    const uint64_t requestID = std::max(nextRequestID, other.nextRequestID);
    const uint64_t displayID = std::max(nextDisplayID, other.nextDisplayID);
    const uint64_t opportunityID = std::max(nextSessionGeneratedOpportunityID, other.nextSessionGeneratedOpportunityID);
    const uint64_t operationID = std::max(nextPhysicalDisplayOperationID, other.nextPhysicalDisplayOperationID);
    // The obligation counter keeps the larger value like the others: this session may have issued
    // an obligation after the other copy was taken, and an identifier is never issued twice.
    const uint64_t obligationID = std::max(nextFullContextRecoveryObligationID, other.nextFullContextRecoveryObligationID);
    AutocompletePhysicalDisplayLedger ledger = std::move(physicalDisplayLedger);
    *this = other;
    nextRequestID = requestID;
    nextDisplayID = displayID;
    nextSessionGeneratedOpportunityID = opportunityID;
    nextPhysicalDisplayOperationID = operationID;
    nextFullContextRecoveryObligationID = obligationID;
    physicalDisplayLedger = std::move(ledger);
}

AutocompleteSessionUpdate AutocompleteSession::reset(const std::optional<std::string>& clearSurfaceID, std::string_view) {
    suggestionOpportunity.reset();
    const AutocompleteCancellationCachePolicy cachePolicy = cancellationCachePolicyForClear(clearSurfaceID);
    surfaceRefreshCoordinator.resetPendingState();
    fullContextRecoveryObligation.reset();
    state = State::idle();
    return AutocompleteSessionUpdate::make({.display = AutocompleteDisplayUpdate::clear(),
                                            .modelSchedulingPolicy = AutocompleteModelSchedulingPolicy::cancelActiveRequest,
                                            .cancellationCachePolicy = cachePolicy,
                                            .clearSurfaceID = clearSurfaceID,
                                            .requiredReadScope = AutocompleteReadScope::fullContext,
                                            .tabCapture = AutocompleteTabCaptureUpdate::unavailable(),
                                            .decisions = {AutocompleteSessionDecision("session.reset")}});
}

namespace {

// The opportunity a display belongs to when the owner names none: the active suggestion's for
// its current display, else a fresh one.
AutocompleteOpportunityID opportunityOfDisplay(AutocompleteSession& session, const SuggestionDisplayPlan& plan) {
    if (const auto* active = session.state.as<AutocompleteSession::ActiveSuggestion>();
        active && active->displayID == plan.displayID()) {
        return active->opportunityID;
    }
    return session.makeOpportunityID();
}

}  // namespace

AutocompleteDisplayOperationID AutocompleteSession::beginPhysicalDisplayShow(
    const SuggestionDisplayPlan& plan, const SuggestionSurfaceState& surfaceProof,
    const std::optional<SuggestionOpportunity>& opportunity) {
    const AutocompleteDisplayOperationID operationID{takeWrapping(nextPhysicalDisplayOperationID)};
    AutocompleteOpportunityID opportunityID =
        opportunity ? AutocompleteOpportunityID::physical(opportunity->id) : opportunityOfDisplay(*this, plan);
    physicalDisplayLedger.beginShow(operationID, std::move(opportunityID), plan, surfaceProof);
    return operationID;
}

AutocompleteDisplayOperationID AutocompleteSession::beginPhysicalDisplayClear(const std::optional<std::string>& surfaceID) {
    const AutocompleteDisplayOperationID operationID{takeWrapping(nextPhysicalDisplayOperationID)};
    physicalDisplayLedger.beginClear(operationID, surfaceID);
    return operationID;
}

void AutocompleteSession::bootstrapCommittedPhysicalDisplay(const SuggestionDisplayPlan& plan,
                                                            const SuggestionSurfaceState& surfaceProof) {
    physicalDisplayLedger.committedDisplay =
        AutocompletePhysicalDisplayLedger::CommittedDisplay{opportunityOfDisplay(*this, plan), plan, surfaceProof};
}

// Diagnostics of the display lifecycle.

std::vector<AutocompleteSessionDecision> sessionrules::lifecycleDiagnosticDecisions(
    std::vector<AutocompleteSessionDecision> merging) {
    // The lifecycle adds nothing of its own to the decisions it is given.
    return merging;
}

// Read-only accessors of the session's current work.

std::optional<std::string> AutocompleteSession::currentSurfaceID() const {
    return std::visit(
        [](const auto& record) -> std::optional<std::string> {
            if constexpr (std::is_same_v<std::decay_t<decltype(record)>, State::Idle>) {
                return std::nullopt;
            } else {
                return record.surfaceID;
            }
        },
        state.value);
}

std::optional<SuggestionSurfaceState> AutocompleteSession::currentSurfaceProof() const {
    return std::visit(
        [](const auto& record) -> std::optional<SuggestionSurfaceState> {
            if constexpr (std::is_same_v<std::decay_t<decltype(record)>, State::Idle>) {
                return std::nullopt;
            } else {
                return record.surfaceProof;
            }
        },
        state.value);
}

AutocompleteCancellationCachePolicy AutocompleteSession::cancellationCachePolicyForClear(
    const std::optional<std::string>& surfaceID) const {
    const std::optional<std::string> current = currentSurfaceID();
    if (!current) return AutocompleteCancellationCachePolicy::invalidateCache;
    if (!surfaceID || AutocompleteIdentifiers::same(*surfaceID, *current)) {
        return AutocompleteCancellationCachePolicy::preserveCache;
    }
    return AutocompleteCancellationCachePolicy::invalidateCache;
}

bool AutocompleteSession::hasVisibleRenderedDisplay() const {
    const ActiveSuggestion* active = state.as<ActiveSuggestion>();
    return active && !active->displaySuspendedUntilSurfaceProof && active->renderedDisplayPlan;
}

// The session's own records: display plans and the append-only authorization ledger.

using Session = AutocompleteSession;

std::string_view AutocompleteSessionRecords::name(ModelChunkFactsSource source) {
    using enum AutocompleteSessionRecords::ModelChunkFactsSource;
    switch (source) {
        case unavailable: return "unavailable";
        case modelChunk: return "modelChunk";
        case hiddenChunk: return "hiddenChunk";
        case inheritedFromTypedAheadChunk: return "inheritedFromTypedAheadChunk";
        case inheritedFromHiddenChunk: return "inheritedFromHiddenChunk";
        case inheritedFromAcceptedChunk: return "inheritedFromAcceptedChunk";
        case inheritedFromManualGhost: return "inheritedFromManualGhost";
        case modelProvenPrefix: return "modelProvenPrefix";
        case restorationAggregate: return "restorationAggregate";
    }
    return "";
}

std::string_view Session::AuthorizedAcceptanceUnit::remainingView() const {
    const std::string_view original = originalText;
    return AutocompleteUTF8Text::hasPrefix(consumedPrefix, original) ? original.substr(consumedPrefix.size()) : original;
}

std::optional<std::string> Session::DisplayPlan::acceptedText(int64_t through) const {
    if (through < 0 || through > static_cast<int64_t>(acceptanceUnits.size())) return std::nullopt;
    std::string text;
    for (int64_t index = 0; index < through; ++index) text += acceptanceUnits[static_cast<std::size_t>(index)];
    return text;
}

bool Session::DisplayPlan::exactlyMatches(const SuggestionDisplayPlan& plan) const {
    if (plan.displayID() != displayID || !AutocompleteIdentifiers::same(plan.surfaceID(), surfaceID) ||
        plan.revisionId() != revisionId || plan.expectedDraft() != expectedDraft ||
        plan.suggestionText() != suggestionText || plan.acceptanceUnits() != acceptanceUnits ||
        plan.requiredInlineWidth() != requiredInlineWidth) {
        return false;
    }
    if (acceptedUnitCount < 0 || acceptedUnitCount >= static_cast<int64_t>(acceptanceUnits.size())) return false;
    const SuggestionAcceptanceToken& token = plan.nextAcceptanceToken();
    return token.displayID() == displayID && AutocompleteIdentifiers::same(token.surfaceID(), surfaceID) &&
           token.revisionId() == revisionId && token.nextAcceptedUnitCount() == acceptedUnitCount + 1 &&
           token.textToInject() == acceptanceUnits[static_cast<std::size_t>(acceptedUnitCount)];
}

bool Session::DisplayPlan::operator==(const DisplayPlan& other) const {
    return displayID == other.displayID && AutocompleteIdentifiers::same(surfaceID, other.surfaceID) &&
           revisionId == other.revisionId && basePrompt == other.basePrompt && expectedDraft == other.expectedDraft &&
           suggestionText == other.suggestionText && acceptanceUnits == other.acceptanceUnits &&
           fittedPlacement == other.fittedPlacement && requiredInlineWidth == other.requiredInlineWidth &&
           acceptedUnitCount == other.acceptedUnitCount;
}

AutocompleteSessionRecords::ActiveBasePrompt AutocompleteSessionRecords::ActiveBasePrompt::joined(SharedText prefix,
                                                                                                  SharedText userDraft) {
    ActiveBasePrompt prompt;
    prompt.text_ = AutocompletePromptText::joining(prefix, userDraft);
    prompt.prefix_ = std::move(prefix);
    prompt.userDraft_ = std::move(userDraft);
    return prompt;
}

AutocompleteSessionRecords::ActiveBasePrompt AutocompleteSessionRecords::ActiveBasePrompt::withSeparateText(
    SharedText text, SharedText prefix, SharedText userDraft) {
    // A text that is exactly its parts is held as them, so that the prompt is known joined from
    // then on without reading it again.
    const bool joinedText = AutocompleteUTF8Text::isConcatenation(text.view(), prefix.view(), userDraft.view());
    ActiveBasePrompt prompt;
    prompt.text_ = joinedText ? AutocompletePromptText::joining(prefix, userDraft, std::move(text))
                              : AutocompletePromptText(std::move(text));
    prompt.prefix_ = std::move(prefix);
    prompt.userDraft_ = std::move(userDraft);
    return prompt;
}

bool AutocompleteSessionRecords::ActiveBasePrompt::isJoined() const {
    return text_ == AutocompletePromptText::joining(prefix_, userDraft_);
}

void AutocompleteSessionRecords::ActiveBasePrompt::append(std::string_view accepted, const SharedText* extendedDraft) {
    // A joined prompt stays the parts it is joined from; a separate text keeps its own front.
    const bool joinedParts = text_.front().sharesBufferWith(prefix_) && text_.back().sharesBufferWith(userDraft_);
    if (extendedDraft && AutocompleteUTF8Text::isConcatenation(*extendedDraft, userDraft_, accepted)) {
        userDraft_ = *extendedDraft;
    } else {
        userDraft_ = AutocompleteUTF8Text::concatenation(userDraft_, accepted);
    }
    text_ = joinedParts ? AutocompletePromptText::joining(prefix_, userDraft_) : text_.appending(accepted);
}

void AutocompleteSessionRecords::ActiveBasePrompt::setUserDraftJoined(SharedText userDraft) {
    text_ = AutocompletePromptText::joining(prefix_, userDraft);
    userDraft_ = std::move(userDraft);
}

SharedText Session::ActiveSuggestion::expectedDraft() const {
    if (pendingAcceptedText.empty()) return lastProvenDraft;
    return expectedDraftCache.get(lastProvenDraft, pendingAcceptedText, [](const SharedText& draft, std::string_view pending) {
        return SharedText(draft + pending);
    });
}

bool Session::ActiveSuggestion::isExpectedDraft(const SharedText& draft) const {
    if (pendingAcceptedText.empty()) return draft == lastProvenDraft;
    if (!AutocompleteUTF8Text::isConcatenation(draft, lastProvenDraft, pendingAcceptedText)) return false;
    // The draft is the expectation itself; it is shared rather than joined again.
    expectedDraftCache.set(lastProvenDraft, pendingAcceptedText, draft);
    return true;
}

const SharedText& Session::ActiveSuggestion::modelContinuationOriginUserDraft() const {
    // Keyed by the origin and the prefix; the fallback, the prompt's user draft, is checked apart.
    // The origin is most often the prompt's own prefix and user draft, whose draft is shared then.
    const SharedText& fromOrigin = originUserDraftCache.get(
        modelContinuationOriginPrompt, basePrompt.prefix(), [this](const SharedText& origin, std::string_view prefix) {
            if (AutocompleteUTF8Text::isConcatenation(origin.view(), prefix, basePrompt.userDraft().view())) {
                return basePrompt.userDraft();
            }
            std::optional<std::string> userDraft = AutocompleteUTF8Text::droppingPrefix(prefix, origin);
            return userDraft ? SharedText(std::move(*userDraft)) : SharedText();
        });
    if (!AutocompleteUTF8Text::hasPrefix(basePrompt.prefix(), modelContinuationOriginPrompt)) return basePrompt.userDraft();
    return fromOrigin;
}

std::string Session::ActiveSuggestion::remainingAuthorizedText() const {
    std::string text;
    appendRemainingAuthorizedText(text);
    return text;
}

void Session::ActiveSuggestion::appendRemainingAuthorizedText(std::string& text) const {
    for (const AuthorizedAcceptanceUnit& entry : authorizationLedger) text += entry.remainingView();
}

bool Session::ActiveSuggestion::remainingAuthorizedTextBeginsWith(std::string_view text) const {
    for (const AuthorizedAcceptanceUnit& entry : authorizationLedger) {
        if (text.empty()) return true;
        const std::string_view remaining = entry.remainingView();
        const std::size_t compared = std::min(remaining.size(), text.size());
        if (remaining.substr(0, compared) != text.substr(0, compared)) return false;
        text.remove_prefix(compared);
    }
    return text.empty();
}

std::vector<std::string> Session::ActiveSuggestion::remainingAuthorizedAcceptanceUnits() const {
    std::vector<std::string> units;
    units.reserve(authorizationLedger.size());
    for (const AuthorizedAcceptanceUnit& entry : authorizationLedger) {
        const std::string_view remaining = entry.remainingView();
        if (!remaining.empty()) units.emplace_back(remaining);
    }
    return units;
}

std::optional<std::string> Session::ActiveSuggestion::nextAuthorizedAcceptanceUnit() const {
    for (const AuthorizedAcceptanceUnit& entry : authorizationLedger) {
        std::string remaining = entry.remainingText();
        if (!remaining.empty()) return remaining;
    }
    return std::nullopt;
}

bool Session::ActiveSuggestion::consumeAuthorizedPrefix(std::string_view text) {
    if (text.empty()) return true;
    // Once the remaining text is known to begin with `text`, every entry's piece matches, so the
    // ledger is walked in place.
    if (!remainingAuthorizedTextBeginsWith(text)) return false;
    std::string_view rest = text;
    for (AuthorizedAcceptanceUnit& entry : authorizationLedger) {
        if (rest.empty()) break;
        const std::string_view remaining = entry.remainingView();
        if (remaining.empty()) continue;
        const std::size_t piece = std::min(rest.size(), remaining.size());
        entry.consumedPrefix.append(rest.substr(0, piece));
        rest.remove_prefix(piece);
    }
    reconcileAuthorizedVisibleSuggestionText();
    return true;
}

bool Session::ActiveSuggestion::restoreAuthorizedSuffix(std::string_view text) {
    if (text.empty()) return true;
    // The walk runs on a copy: a restore that fails part way leaves the ledger as it was, so the
    // ledger keeps describing exactly what was authorized and consumed.
    std::vector<AuthorizedAcceptanceUnit> ledger = authorizationLedger;
    std::string_view rest = text;
    for (auto entry = ledger.rbegin(); entry != ledger.rend() && !rest.empty(); ++entry) {
        std::string& consumed = entry->consumedPrefix;
        if (consumed.empty()) continue;
        if (rest.size() < consumed.size()) {
            if (!AutocompleteUTF8Text::hasSuffix(rest, consumed)) return false;
            consumed.erase(consumed.size() - rest.size());
            rest = {};
        } else {
            if (!AutocompleteUTF8Text::hasSuffix(consumed, rest)) return false;
            rest.remove_suffix(consumed.size());
            consumed.clear();
        }
    }
    if (!rest.empty()) return false;
    authorizationLedger = std::move(ledger);
    reconcileAuthorizedVisibleSuggestionText();
    return true;
}

void Session::ActiveSuggestion::appendAuthorizedUnits(const std::vector<std::string>& units, std::string_view,
                                                      uint64_t) {
    if (units.empty() || std::any_of(units.begin(), units.end(), [](const std::string& unit) { return unit.empty(); })) {
        return;
    }
    for (const std::string& unit : units) authorizationLedger.push_back({.originalText = unit});
    reconcileAuthorizedVisibleSuggestionText();
}

bool Session::ActiveSuggestion::authorizeRenderedUnits(const std::vector<std::string>& units, uint64_t displayID) {
    if (units.empty() || std::any_of(units.begin(), units.end(), [](const std::string& unit) { return unit.empty(); })) {
        return false;
    }
    const std::vector<std::string> authorized = remainingAuthorizedAcceptanceUnits();
    bool succeeded = false;
    if (authorizationLedger.empty() || authorized.empty()) {
        appendAuthorizedUnits(units, "rendered", displayID);
        succeeded = true;
    } else if (units.size() <= authorized.size() && std::equal(units.begin(), units.end(), authorized.begin())) {
        succeeded = true;
    } else if (units.size() >= authorized.size() && std::equal(authorized.begin(), authorized.end(), units.begin())) {
        appendAuthorizedUnits(std::vector<std::string>(units.begin() + static_cast<std::ptrdiff_t>(authorized.size()),
                                                       units.end()),
                              "rendered", displayID);
        succeeded = true;
    }
    reconcileAuthorizedVisibleSuggestionText();
    return succeeded;
}

void Session::ActiveSuggestion::setAuthorizedVisibleSuggestionText(std::optional<std::string> text) {
    authorizedVisibleSuggestionText.text_ = std::move(text);
    reconcileAuthorizedVisibleSuggestionText();
}

void Session::ActiveSuggestion::reconcileAuthorizedVisibleSuggestionText() {
    if (isReconcilingAuthorizationText) return;
    isReconcilingAuthorizationText = true;
    // The text is rebuilt in its own buffer, which consuming only ever shortens.
    std::optional<std::string>& text = authorizedVisibleSuggestionText.text_;
    if (!text) text.emplace();
    text->clear();
    appendRemainingAuthorizedText(*text);
    if (text->empty()) text.reset();
    isReconcilingAuthorizationText = false;
}

void Session::ActiveSuggestion::clearChunk1() { chunk1 = ModelChunk1{}; }

bool Session::ActiveSuggestion::exhaustedProgressivePrefixWithoutAnchor() const {
    return chunk0.text.empty() && !chunk1.text && remainingAuthorizedText().empty() &&
           chunk1.modelState.is<Chunk1ModelState::Absent>() &&
           chunk0.modelState.is<Chunk0ModelState::ProvenPrefixWithoutCompletedAnchor>();
}

}  // namespace corvaline
