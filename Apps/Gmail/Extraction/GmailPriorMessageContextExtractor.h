#pragma once

// The message a Gmail reply answers, read next to the composer (or, for a forward in Chrome,
// the forwarded text inside the body itself), and the identity of the open conversation taken
// from the page URL, which ties the evidence to one thread. Searches are bounded: depth 34,
// 1600 nodes, 220 children per node, 28 ancestors.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/Gmail/Contract/GmailSurfaceProductContract.h"
#include "Apps/Gmail/Extraction/GmailBrowserURLExtractor.h"
#include "Apps/Gmail/Extraction/GmailComposeStructureExtractor.h"
#include "Apps/Gmail/Extraction/GmailFocusedEditableFinder.h"
#include "SurfaceAdapters/Reading/AXTreeWalkBounds.h"
#include "SurfaceProductContracts/ContextTextBlock.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

class GmailPriorMessageContextExtractor final {
public:
    GmailPriorMessageContextExtractor() = delete;

    static constexpr float readTimeout = 0.02f;
    // Each search and text collection below the message container.
    static constexpr AXTreeWalkBounds bodyWalk{.depthLimit = 34, .nodeBudget = 1600, .childCap = 220};
    static constexpr int ancestorLimit = 28;

    using Evidence = SurfaceContextEvidence<std::vector<ContextTextBlock>>;

    struct Read {
        Evidence evidence;
        bool operator==(const Read&) const = default;
    };

    struct BodyTextFragment {
        std::string text;
        std::optional<SuggestionRect> frame{};
    };

    static const std::set<std::string>& messageContainerClasses();
    static const std::set<std::string>& senderHeadingClasses();
    static const std::set<std::string>& chromeMessageBodyClasses();
    static const std::set<std::string>& safariBodyEndClasses();

    // "<path>#<mailbox>/<conversation>" of a Gmail page showing one conversation; absent for a
    // mailbox list, another host or an unparsable URL. A "?compose=" query is ignored.
    static std::optional<SurfaceContextContinuityProof> conversationContinuityProof(std::string_view pageURL);

    static std::optional<SurfaceContextContinuityProof> continuityProof(
        const GmailFocusedEditableFinder::FocusedEditableCandidate& candidate) {
        return conversationContinuityProof(candidate.pageURL);
    }

    // Fragments in order: a line feed between fragments on different lines (or without frames),
    // a space between ones on one line with a visible gap and no white space of their own.
    static std::string mechanicallyReconstructedBody(const std::vector<BodyTextFragment>& fragments);

    using Reader = AXReading<AXUIElement>;

    static Read extract(const GmailFocusedEditableFinder::FocusedEditableCandidate& candidate,
                        GmailBrowserKind browserKind, GmailComposerOwnershipProof ownership,
                        GmailResponseModeProof responseMode,
                        const std::optional<GmailComposeStructureExtractor::ChromeDirectChildrenRead>&
                            chromeDirectChildren,
                        const Reader& reader);
};

}  // namespace corvaline
