#include "Apps/Slack/Extraction/SlackNativeMacSurfaceAdapter.h"

#include "Platform/Core/UnicodeText.h"

#include <string_view>
#include <utility>

namespace corvaline {

using Steps = SlackNativeMacSurfaceReadSteps;

template class LeaseFreeSurfaceReads<Steps>;
template class LeasedSurfaceReader<Steps>;

namespace {

std::string windowTitle(const AXUIElement& window, const AXReading<AXUIElement>& reader) {
    return reader.stringAttribute("AXTitle", window, Steps::windowTimeout).value_or("");
}

std::optional<SlackNativeMacSurfaceSemanticIdentity> identity(std::string_view role, std::string_view description,
                                                              const std::optional<std::string>& nodeID) {
    using StableKey = SlackNativeMacSurfaceSemanticIdentity::StableKey;
    const auto trimmedRole = text::trimmingWhiteSpaceAndNewlines(role);
    if (trimmedRole.empty()) return std::nullopt;
    std::string trimmedDescription(text::trimmingWhiteSpaceAndNewlines(description));
    const auto trimmedNodeID = nodeID ? text::trimmingWhiteSpaceAndNewlines(*nodeID) : std::string_view{};
    auto key = !trimmedNodeID.empty()        ? StableKey::chromeAXNodeID(std::string(trimmedNodeID))
               : !trimmedDescription.empty() ? StableKey::description(trimmedDescription)
                                             : StableKey::focusedRoleOnly();
    return SlackNativeMacSurfaceSemanticIdentity{.role = std::string(trimmedRole),
                                                 .description = std::move(trimmedDescription),
                                                 .stableKey = std::move(key)};
}

}  // namespace

std::optional<SlackNativeMacSurfaceSemanticIdentity> SlackNativeMacSurfaceLeasePolicy::semanticIdentity(
    const Candidate& candidate) {
    return identity(candidate.role, candidate.description, candidate.chromeAXNodeID);
}

std::optional<SlackNativeMacSurfaceSemanticIdentity> SlackNativeMacSurfaceLeasePolicy::semanticIdentity(
    const AXUIElement& element, const Reader& reader) {
    return identity(reader.stringAttribute("AXRole", element, identityReadTimeout).value_or(""),
                    reader.stringAttribute("AXDescription", element, identityReadTimeout).value_or(""),
                    reader.stringAttribute("ChromeAXNodeId", element, identityReadTimeout));
}

std::optional<Steps::Candidate> Steps::find(const AXUIElement& root, const Reader& reader) {
    return SlackFocusedEditableFinder::find(std::optional<AXUIElement>(root), reader);
}

std::optional<Steps::Candidate> Steps::retained(const AXUIElement&, const AXUIElement& element, const Reader& reader) {
    if (reader.boolAttribute("AXFocused", element, traversalTimeout) != true) return std::nullopt;
    return SlackFocusedEditableFinder::candidate(element, reader);
}

std::optional<Steps::SemanticIdentity> Steps::semanticIdentity(const Candidate& candidate) {
    return SlackNativeMacSurfaceLeasePolicy::semanticIdentity(candidate);
}

std::optional<AXUIElement> Steps::window(const AXUIElement& root, const Candidate&, const Reader& reader) {
    return reader.elementAttribute("AXFocusedWindow", root, traversalTimeout);
}

std::optional<Steps::Pending> Steps::readSurface(const Candidate& candidate, const AXUIElement&,
                                                 const AXUIElement& window, uint64_t, const Reader& reader,
                                                 const Scope& contextEvidenceOverride) {
    auto prepared = SlackComposeFactExtractor::prepare(candidate, window, reader, contextEvidenceOverride,
                                                       windowTitle(window, reader));
    if (!prepared) return std::nullopt;
    const auto rechecked = SlackFocusedEditableFinder::candidate(candidate.element, reader);
    if (!rechecked) return std::nullopt;
    auto snapshot =
        SlackComposeFactExtractor::terminalSnapshot(*rechecked, *prepared, windowTitle(window, reader), reader);
    if (!snapshot) return std::nullopt;
    return Pending{.prepared = std::move(*prepared), .snapshot = std::move(*snapshot)};
}

std::optional<Steps::Candidate> Steps::renewedAfterRead(const AXUIElement&, const AXUIElement& element, const Pending&,
                                                        const Reader& reader) {
    return SlackFocusedEditableFinder::candidate(element, reader);
}

Steps::Read Steps::read(const Candidate&, Pending pending, uint64_t revisionId) {
    auto facts = SlackComposeFactExtractor::makeFacts(pending.prepared, pending.snapshot, revisionId);
    return SlackLiveComposeRead{.candidate = std::move(pending.snapshot.candidate), .facts = std::move(facts)};
}

std::optional<SurfaceContracts<Steps::Product>> Steps::contracts(const Facts& facts) {
    auto product = SlackSurfaceProductContractBuilder::build(facts);
    if (!product) return std::nullopt;
    auto surface = SlackSuggestionSurfaceStateBuilder::build(facts);
    if (!surface) return std::nullopt;
    return SurfaceContracts<Product>{.product = std::move(*product), .suggestionSurface = std::move(*surface)};
}

std::optional<SuggestionSurfaceState> Steps::suggestionSurfaceState(const Facts& facts) {
    return SlackSuggestionSurfaceStateBuilder::build(facts);
}

std::optional<Steps::Facts> Steps::leaseFreeFacts(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                  const Reader& reader,
                                                  const Scope& contextEvidenceOverride) {
    if (!root) return std::nullopt;
    const auto candidate = SlackFocusedEditableFinder::find(root, reader);
    if (!candidate) return std::nullopt;
    const auto window = reader.elementAttribute("AXWindow", candidate->element, windowTimeout);
    return SlackComposeFactExtractor::extract(*candidate, window ? *window : *root, revisionId, reader,
                                              contextEvidenceOverride);
}

std::optional<SlackNativeMacSurfaceValidationSnapshot> SlackNativeMacSurfaceAdapter::surfaceValidationSnapshot(
    const std::optional<AXUIElement>& root, uint64_t revisionId, const AXReading<AXUIElement>& reader) const {
    auto read = contractsRead(root, revisionId, reader);
    if (!read) return std::nullopt;
    std::vector<SlackNativeMacContextTextBlockEvidence> contextText;
    if (const auto observation = read->facts.contextEvidence.provenValue()) {
        for (const auto& block : observation->blocks) {
            contextText.push_back(SlackNativeMacContextTextBlockEvidence{.rawTextFragments = block.rawTextFragments,
                                                                         .authorEvidence = block.authorEvidence,
                                                                         .frame = block.frame,
                                                                         .proximityRank = block.proximityRank});
        }
    }
    return SlackNativeMacSurfaceValidationSnapshot{.product = std::move(read->contracts.product),
                                                   .suggestionSurface = std::move(read->contracts.suggestionSurface),
                                                   .contextText = std::move(contextText)};
}

SlackNativeMacSurfaceSemanticIdentity::StableKey SlackNativeMacSurfaceSemanticIdentity::StableKey::chromeAXNodeID(
    std::string id) {
    return {ChromeAXNodeID{std::move(id)}};
}

SlackNativeMacSurfaceSemanticIdentity::StableKey SlackNativeMacSurfaceSemanticIdentity::StableKey::description(
    std::string text) {
    return {Description{std::move(text)}};
}

SlackNativeMacSurfaceSemanticIdentity::StableKey SlackNativeMacSurfaceSemanticIdentity::StableKey::focusedRoleOnly() {
    return {FocusedRoleOnly{}};
}

template class CaseVariant<
    SlackNativeMacSurfaceSemanticIdentity::StableKey::ChromeAXNodeID,
    SlackNativeMacSurfaceSemanticIdentity::StableKey::Description,
    SlackNativeMacSurfaceSemanticIdentity::StableKey::FocusedRoleOnly>;

}  // namespace corvaline
