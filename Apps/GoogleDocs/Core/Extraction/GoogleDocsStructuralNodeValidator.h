#pragma once

// Re-checks an editor found earlier, with a few attribute reads and no search.

#include "Accessibility/AXReading.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceHostPolicies.h"

namespace corvaline {

class GoogleDocsStructuralNodeValidator final {
public:
    GoogleDocsStructuralNodeValidator() = delete;

    using Finder = GoogleDocsFocusedEditableFinder;

    // Any unreadable attribute, and a cancelled task, fail the check.
    static bool hasValidStructuralNodes(const Finder::FocusedEditableCandidate& candidate,
                                        GoogleDocsCachedCandidateValidation validation,
                                        bool validatesInlineStyleControlIdentity, const Finder::Reader& reader,
                                        const Finder::CancellationCheck& isCancelled);
};

}  // namespace corvaline
