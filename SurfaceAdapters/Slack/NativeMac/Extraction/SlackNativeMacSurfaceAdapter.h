#pragma once

// The reading entry of the Slack desktop app. Every production read goes through the leased
// live compose read: the composer found last time is kept while it still validates (same
// application element, process, window, focus and identity), so a keystroke costs a handful of
// reads instead of a search of Slack's tree, and a read is committed only when the composer,
// its window and its identity are unchanged from before the read to after it. Every copy of an
// adapter shares one lease. Main thread.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Accessibility/LiveAXReader.h"
#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Common/Candidates/SurfaceContracts.h"
#include "SurfaceAdapters/Common/Candidates/ValidatedAXSurfaceCandidateLease.h"
#include "SurfaceAdapters/Slack/NativeMac/Compose/SlackComposeFactExtractor.h"
#include "SurfaceAdapters/Slack/NativeMac/Extraction/Focus/SlackFocusedEditableFinder.h"
#include "SurfaceAdapters/Slack/NativeMac/Extraction/SlackSurfaceBuilders.h"
#include "SurfaceProductContracts/Slack/SlackSurfaceProductContract.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvaline {

// What a retained composer must still be.
struct SlackNativeMacSurfaceSemanticIdentity {
    struct StableKey {
        struct ChromeAXNodeID {
            std::string value;
            bool operator==(const ChromeAXNodeID&) const = default;
        };
        struct Description {
            std::string value;
            bool operator==(const Description&) const = default;
        };
        struct FocusedRoleOnly {
            bool operator==(const FocusedRoleOnly&) const = default;
        };
        std::variant<ChromeAXNodeID, Description, FocusedRoleOnly> value;

        static StableKey chromeAXNodeID(std::string id) { return {ChromeAXNodeID{std::move(id)}}; }
        static StableKey description(std::string text) { return {Description{std::move(text)}}; }
        static StableKey focusedRoleOnly() { return {FocusedRoleOnly{}}; }
        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
        template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const StableKey&) const = default;
    };

    // Trimmed, never empty.
    std::string role;
    // Trimmed, possibly empty.
    std::string description;
    StableKey stableKey;
    bool operator==(const SlackNativeMacSurfaceSemanticIdentity&) const = default;
};

struct SlackLiveComposeRead {
    SlackFocusedEditableFinder::FocusedEditableCandidate<AXUIElement> candidate;
    SlackComposeFacts facts;
};

// What the output executor writes into.
struct SlackNativeMacInjectionTarget {
    SuggestionSurfaceState surface;
    AXUIElement element;
};

struct SlackNativeMacContextTextBlockEvidence {
    std::vector<std::string> rawTextFragments;
    SlackContextAuthorEvidence authorEvidence;
    SuggestionRect frame;
    int64_t proximityRank = 0;
    bool operator==(const SlackNativeMacContextTextBlockEvidence&) const = default;
};

struct SlackNativeMacSurfaceValidationSnapshot {
    SlackSurfaceProductContract product;
    SuggestionSurfaceState suggestionSurface;
    std::vector<SlackNativeMacContextTextBlockEvidence> contextText;
    bool operator==(const SlackNativeMacSurfaceValidationSnapshot&) const = default;
};

class SlackNativeMacSurfaceLeasePolicy final {
public:
    SlackNativeMacSurfaceLeasePolicy() = delete;

    static constexpr float identityReadTimeout = 0.02f;

    template <class Element>
    static std::optional<SlackNativeMacSurfaceSemanticIdentity> semanticIdentity(
        const SlackFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate) {
        return identity(candidate.role, candidate.description, candidate.chromeAXNodeID);
    }

    // Read afresh; an unavailable role or description is empty, an unavailable node identifier
    // absent.
    template <class Element>
    static std::optional<SlackNativeMacSurfaceSemanticIdentity> semanticIdentity(const Element& element,
                                                                                const AXReading<Element>& reader) {
        return identity(reader.stringAttribute("AXRole", element, identityReadTimeout).value_or(""),
                        reader.stringAttribute("AXDescription", element, identityReadTimeout).value_or(""),
                        reader.stringAttribute("ChromeAXNodeId", element, identityReadTimeout));
    }

private:
    static std::optional<SlackNativeMacSurfaceSemanticIdentity> identity(std::string_view role,
                                                                        std::string_view description,
                                                                        const std::optional<std::string>& nodeID) {
        const auto trimmedRole = text::trimmingWhiteSpaceAndNewlines(role);
        if (trimmedRole.empty()) return std::nullopt;
        std::string trimmedDescription(text::trimmingWhiteSpaceAndNewlines(description));
        const auto trimmedNodeID = nodeID ? text::trimmingWhiteSpaceAndNewlines(*nodeID) : std::string_view{};
        auto key = !trimmedNodeID.empty() ? SlackNativeMacSurfaceSemanticIdentity::StableKey::chromeAXNodeID(
                                                std::string(trimmedNodeID))
                   : !trimmedDescription.empty()
                       ? SlackNativeMacSurfaceSemanticIdentity::StableKey::description(trimmedDescription)
                       : SlackNativeMacSurfaceSemanticIdentity::StableKey::focusedRoleOnly();
        return SlackNativeMacSurfaceSemanticIdentity{.role = std::string(trimmedRole),
                                                     .description = std::move(trimmedDescription),
                                                     .stableKey = std::move(key)};
    }
};

class SlackNativeMacSurfaceAdapter final {
public:
    static constexpr std::string_view bundleIdentifier = "com.tinyspeck.slackmacgap";
    static constexpr float traversalTimeout = 0.02f;
    static constexpr float windowTimeout = 0.05f;

    using Lease = ValidatedAXSurfaceCandidateLease<SlackNativeMacSurfaceSemanticIdentity, std::string>;
    using Candidate = SlackFocusedEditableFinder::FocusedEditableCandidate<AXUIElement>;
    using BlockEvidence = SurfaceContextEvidence<std::vector<SlackContextTextBlock>>;

    SlackNativeMacSurfaceAdapter() : retainedSurfaceHandle_(Lease::make()) {}

    // MARK: Over the live accessibility interface, through the lease

    // Never reads the conversation or the current user.
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<AXUIElement>& root,
                                                                 uint64_t revisionId) const {
        const auto read = liveComposeRead(root, revisionId, LiveAXReader{}, BlockEvidence::notRead());
        if (!read) return std::nullopt;
        return SlackSuggestionSurfaceStateBuilder::build(read->facts);
    }

    std::optional<SurfaceContracts<SlackSurfaceProductContract>> surfaceContracts(
        const std::optional<AXUIElement>& root, uint64_t revisionId) const {
        const auto read = liveComposeRead(root, revisionId, LiveAXReader{}, std::nullopt);
        if (!read) return std::nullopt;
        return contracts(read->facts);
    }

    std::optional<SlackSurfaceProductContract> surfaceProductContract(const std::optional<AXUIElement>& root,
                                                                      uint64_t revisionId) const {
        auto read = surfaceContracts(root, revisionId);
        if (!read) return std::nullopt;
        return std::move(read->product);
    }

    SurfaceCandidateLeaseValidationSnapshot retainedSurfaceCandidateLeaseSnapshot() const {
        return retainedSurfaceHandle_->validationSnapshot();
    }

    // The leased read the output side shares. An override stands for the conversation, which is
    // then not read.
    std::optional<SlackLiveComposeRead> liveComposeRead(const std::optional<AXUIElement>& root, uint64_t revisionId,
                                                        const AXReading<AXUIElement>& reader,
                                                        const std::optional<BlockEvidence>& contextEvidenceOverride) const {
        auto& lease = *retainedSurfaceHandle_;
        if (!root) {
            lease.invalidate();
            return std::nullopt;
        }
        if (lease.lease()) {
            const auto renewed = lease.candidate<Candidate>(
                *root, reader, traversalTimeout, windowTimeout,
                [&](const AXUIElement& element) {
                    return reader.boolAttribute("AXFocused", element, traversalTimeout) == true;
                },
                [&](const AXUIElement& element) { return SlackFocusedEditableFinder::candidate(element, reader); },
                [](const Candidate& candidate) { return SlackNativeMacSurfaceLeasePolicy::semanticIdentity(candidate); });
            if (renewed) {
                if (auto read = committedLiveComposeRead(*renewed, *root, revisionId, reader, contextEvidenceOverride)) {
                    return read;
                }
            }
        }
        const auto found = SlackFocusedEditableFinder::find(root, reader);
        if (!found) {
            lease.invalidate();
            return std::nullopt;
        }
        return committedLiveComposeRead(*found, *root, revisionId, reader, contextEvidenceOverride);
    }

    // MARK: Over any reader, without the lease

    template <class Element>
    std::optional<SurfaceContracts<SlackSurfaceProductContract>> surfaceContracts(
        const std::optional<Element>& root, uint64_t revisionId, const AXReading<Element>& reader) const {
        const auto read = facts(root, revisionId, reader, std::nullopt);
        if (!read) return std::nullopt;
        return contracts(*read);
    }

    template <class Element>
    std::optional<SlackSurfaceProductContract> surfaceProductContract(const std::optional<Element>& root,
                                                                      uint64_t revisionId,
                                                                      const AXReading<Element>& reader) const {
        auto read = surfaceContracts(root, revisionId, reader);
        if (!read) return std::nullopt;
        return std::move(read->product);
    }

    template <class Element>
    std::optional<SuggestionSurfaceState> suggestionSurfaceState(const std::optional<Element>& root,
                                                                 uint64_t revisionId,
                                                                 const AXReading<Element>& reader) const {
        const auto read = facts(root, revisionId, reader, BlockEvidence::notRead());
        if (!read) return std::nullopt;
        return SlackSuggestionSurfaceStateBuilder::build(*read);
    }

    template <class Element>
    std::optional<SlackNativeMacSurfaceValidationSnapshot> surfaceValidationSnapshot(
        const std::optional<Element>& root, uint64_t revisionId, const AXReading<Element>& reader) const {
        const auto read = facts(root, revisionId, reader, std::nullopt);
        if (!read) return std::nullopt;
        auto built = contracts(*read);
        if (!built) return std::nullopt;
        std::vector<SlackNativeMacContextTextBlockEvidence> contextText;
        if (const auto observation = read->contextEvidence.provenValue()) {
            for (const auto& block : observation->blocks) {
                contextText.push_back(SlackNativeMacContextTextBlockEvidence{.rawTextFragments = block.rawTextFragments,
                                                                             .authorEvidence = block.authorEvidence,
                                                                             .frame = block.frame,
                                                                             .proximityRank = block.proximityRank});
            }
        }
        return SlackNativeMacSurfaceValidationSnapshot{.product = std::move(built->product),
                                                       .suggestionSurface = std::move(built->suggestionSurface),
                                                       .contextText = std::move(contextText)};
    }

    static std::optional<SurfaceContracts<SlackSurfaceProductContract>> contracts(const SlackComposeFacts& facts) {
        auto product = SlackSurfaceProductContractBuilder::build(facts);
        if (!product) return std::nullopt;
        auto surface = SlackSuggestionSurfaceStateBuilder::build(facts);
        if (!surface) return std::nullopt;
        return SurfaceContracts<SlackSurfaceProductContract>{.product = std::move(*product),
                                                             .suggestionSurface = std::move(*surface)};
    }

private:
    // One validated read of one composer, committed as the lease; any failing step drops it.
    std::optional<SlackLiveComposeRead> committedLiveComposeRead(
        const Candidate& candidate, const AXUIElement& root, uint64_t revisionId,
        const AXReading<AXUIElement>& reader, const std::optional<BlockEvidence>& contextEvidenceOverride) const {
        auto& lease = *retainedSurfaceHandle_;
        const auto window = reader.elementAttribute("AXFocusedWindow", root, traversalTimeout);
        if (!window) {
            lease.invalidate();
            return std::nullopt;
        }
        std::optional<SlackComposePreparedFacts> prepared;
        std::optional<SlackComposeTerminalSnapshot<AXUIElement>> snapshot;
        const auto title = [&] { return reader.stringAttribute("AXTitle", *window, windowTimeout).value_or(""); };
        const auto readSurface = [&]() -> std::optional<std::string> {
            prepared = SlackComposeFactExtractor::prepare(candidate, *window, reader, contextEvidenceOverride, title());
            if (!prepared) return std::nullopt;
            const auto rechecked = SlackFocusedEditableFinder::candidate(candidate.element, reader);
            if (!rechecked) return std::nullopt;
            // A title that changed during the reads is another conversation.
            snapshot = SlackComposeFactExtractor::terminalSnapshot(*rechecked, *prepared, title(), reader);
            if (!snapshot) return std::nullopt;
            return snapshot->fingerprint.surfaceID;
        };
        const bool committed = lease.validateAndCommit<Candidate>(
            candidate, root, reader, traversalTimeout, windowTimeout, *window, candidate.element,
            [&](const AXUIElement& element) { return SlackFocusedEditableFinder::candidate(element, reader); },
            [](const Candidate& item) { return SlackNativeMacSurfaceLeasePolicy::semanticIdentity(item); },
            readSurface);
        if (!committed) {
            lease.invalidate();
            return std::nullopt;
        }
        return SlackLiveComposeRead{.candidate = snapshot->candidate,
                                    .facts = SlackComposeFactExtractor::makeFacts(*prepared, *snapshot, revisionId)};
    }

    template <class Element>
    std::optional<SlackComposeFacts> facts(const std::optional<Element>& root, uint64_t revisionId,
                                           const AXReading<Element>& reader,
                                           const std::optional<BlockEvidence>& contextEvidenceOverride) const {
        if (!root) return std::nullopt;
        const auto candidate = SlackFocusedEditableFinder::find(root, reader);
        if (!candidate) return std::nullopt;
        const auto window = reader.elementAttribute("AXWindow", candidate->element, windowTimeout);
        return SlackComposeFactExtractor::extract(*candidate, window ? *window : *root, revisionId, reader,
                                                  contextEvidenceOverride);
    }

    std::shared_ptr<Lease> retainedSurfaceHandle_;
};

}  // namespace corvaline
