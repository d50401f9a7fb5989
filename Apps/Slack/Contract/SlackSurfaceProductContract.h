#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Core/CaseVariant.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"
#include "Platform/Core/SharedText.h"

namespace corvaline {

// The facts Slack gives about its compose field. The description names the
// conversation and the kind of compose (channel, direct message, thread reply,
// message edit, new message); interpreting it is the product adapter's job.
struct SlackComposeHostEvidence {
    std::string description;
    std::string windowTitle;

    bool operator==(const SlackComposeHostEvidence& other) const;
};

struct ComposeSnapshot {
    // Shared with the surface state read beside it.
    SharedText draft;
    SlackComposeHostEvidence hostEvidence;

    bool operator==(const ComposeSnapshot& other) const;
};

struct SlackContextAuthorEvidence {
    // Read from the block's own author line.
    struct Explicit {
        std::vector<std::string> rawAuthorFragments;
        bool operator==(const Explicit& other) const;
    };
    // The block continues a run by one author whose name only an earlier block of the
    // run shows; the fragments come from that block.
    struct CompactContinuation {
        std::vector<std::string> rawAuthorFragments;
        bool operator==(const CompactContinuation& other) const;
    };
    struct Unresolved {
        bool operator==(const Unresolved&) const = default;
    };
    CaseVariant<Explicit, CompactContinuation, Unresolved> value;

    static SlackContextAuthorEvidence explicit_(std::vector<std::string> rawAuthorFragments);
    static SlackContextAuthorEvidence compactContinuation(std::vector<std::string> rawAuthorFragments);
    static SlackContextAuthorEvidence unresolved();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const SlackContextAuthorEvidence&) const = default;
};
extern template class CaseVariant<
    SlackContextAuthorEvidence::Explicit, SlackContextAuthorEvidence::CompactContinuation,
    SlackContextAuthorEvidence::Unresolved>;

struct SlackContextBlockEvidence {
    // The text pieces of one message block, in reading order.
    std::vector<std::string> rawTextFragments;
    SlackContextAuthorEvidence authorEvidence;
    int64_t proximityRank = 0;

    bool operator==(const SlackContextBlockEvidence& other) const;
};

struct SlackCurrentUserIdentityEvidence {
    // The signed-in user's display label as read from the window.
    struct DisplayLabel {
        std::vector<std::string> rawIdentityFragments;
        bool operator==(const DisplayLabel& other) const;
    };
    struct Unresolved {
        bool operator==(const Unresolved&) const = default;
    };
    CaseVariant<DisplayLabel, Unresolved> value;

    static SlackCurrentUserIdentityEvidence displayLabel(std::vector<std::string> rawIdentityFragments);
    static SlackCurrentUserIdentityEvidence unresolved();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const SlackCurrentUserIdentityEvidence&) const = default;
};
extern template class CaseVariant<
    SlackCurrentUserIdentityEvidence::DisplayLabel, SlackCurrentUserIdentityEvidence::Unresolved>;

struct SlackContextObservationEvidence {
    std::vector<SlackContextBlockEvidence> blocks;
    SlackCurrentUserIdentityEvidence currentUserIdentity;

    bool operator==(const SlackContextObservationEvidence&) const = default;
};

struct SlackSurfaceProductContract {
    std::string surfaceID;
    uint64_t revisionId = 0;
    ComposeSnapshot compose;
    SurfaceContextEvidence<SlackContextObservationEvidence> contextEvidence;

    bool operator==(const SlackSurfaceProductContract& other) const;
};

}  // namespace corvaline
