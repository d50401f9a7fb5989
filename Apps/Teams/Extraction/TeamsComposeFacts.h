#pragma once

// What one read of the Teams composer yields, and the records the engine and the Teams product
// adapter take from it.

#include "Apps/Teams/Contract/TeamsSurfaceProductContract.h"
#include "Apps/Teams/Extraction/TeamsComposeDraftExtractor.h"
#include "Apps/Teams/Extraction/TeamsContextTextExtractor.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"
#include "SurfaceAdapters/Candidates/SurfaceContracts.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

struct TeamsComposeFacts {
    // "teams:" and a hash.
    std::string surfaceID;
    uint64_t revisionId = 0;
    // The composer's, as the finder accepted it; empty texts where the reads failed.
    std::string role;
    std::string description;
    std::string title;
    std::string placeholder;
    std::string domIdentifier;
    std::optional<std::string> chromeAXNodeID;
    // Empty when the window or its title cannot be read.
    std::string windowTitle;
    std::string rawDraft;
    std::string draft;
    // Offsets into `rawDraft`.
    TeamsTextRange selectedRange;
    // Offsets into `draft`.
    TeamsTextRange draftSelection;
    std::optional<TeamsQuotedPrefixEvidence> quotedPrefixEvidence{};
    std::optional<SuggestionPlacement> placement{};
    SurfaceContextEvidence<std::vector<TeamsContextTextBlock>> contextEvidence;
    bool operator==(const TeamsComposeFacts&) const = default;
};

// The identifying part of a read: two reads of one surface agree on it.
struct TeamsComposeSurfaceFingerprint {
    std::string surfaceID;
    std::string rawDraft;
    TeamsTextRange selectedRange;
    TeamsComposeDraftObservation draftObservation;
    std::string windowTitle;
    bool operator==(const TeamsComposeSurfaceFingerprint&) const = default;
};

class TeamsSurfaceIdentity final {
public:
    TeamsSurfaceIdentity() = delete;

    // "teams:" and the stable hash of the trimmed node identifier (empty when absent), role,
    // description, DOM identifier and window title joined by U+001F. The draft, the composer's
    // title and its placeholder take no part; another window title is another surface.
    static std::string surfaceID(const std::optional<std::string>& chromeAXNodeID, std::string_view role,
                                 std::string_view description, std::string_view domIdentifier,
                                 std::string_view windowTitle);
};

class TeamsSurfaceProductContractBuilder final {
public:
    TeamsSurfaceProductContractBuilder() = delete;

    // The messages without their frames, in the same evidence case.
    static SurfaceContextEvidence<std::vector<TeamsTranscriptMessageEvidence>> productContextEvidence(
        const SurfaceContextEvidence<std::vector<TeamsContextTextBlock>>& evidence);
};

class TeamsSuggestionSurfaceRule final {
public:
    TeamsSuggestionSurfaceRule() = delete;

    // Needs an identifier and a collapsed caret at the end of the draft; with a quoted-reply
    // prefix the caret may sit up to four units before the end.
    static std::optional<SuggestionSurfaceState> suggestionSurfaceState(const TeamsComposeFacts& facts);
    static std::optional<SurfaceContracts<TeamsSurfaceProductContract>> contracts(const TeamsComposeFacts& facts);

    static constexpr int64_t quotedPrefixCaretTolerance = 4;
};

}  // namespace corvaline
