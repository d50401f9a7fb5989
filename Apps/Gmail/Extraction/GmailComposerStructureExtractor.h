#pragma once

// Whom a compose body belongs to and what its subject is: walks outward from the body, gathers
// subject headings, subject fields and response-type controls in the sibling subtrees of each
// ancestor, and stops at the composer's container or the web area. Bounded by 34 parent steps,
// 220 children per node, depth 34 per subtree and 800 nodes per read.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Gmail/Contract/GmailSurfaceProductContract.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace corvaline {

class GmailComposerStructureExtractor final {
public:
    GmailComposerStructureExtractor() = delete;

    static constexpr float readTimeout = 0.02f;
    static constexpr int parentSteps = 34;
    static constexpr size_t childrenPerNode = 220;
    static constexpr int subtreeDepth = 34;
    static constexpr int64_t nodeBudget = 800;

    struct Read {
        std::optional<std::string> responseSubject{};
        std::optional<std::string> standaloneSubject{};
        bool hasForwardModeControl = false;
        GmailComposerOwnershipProof ownershipProof = GmailComposerOwnershipProof::unknown;

        std::string subject(GmailComposerOwnershipProof ownership) const;
        bool operator==(const Read&) const = default;
    };

    static const std::set<std::string>& responseControlClasses();

    using Reader = AXReading<AXUIElement>;

    static Read read(const AXUIElement& body, const AXUIElement& webArea, GmailComposerPresentation presentation,
                     const Reader& reader);
};

}  // namespace corvaline
