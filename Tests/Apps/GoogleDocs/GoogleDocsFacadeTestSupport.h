#pragma once

#include "Apps/GoogleDocs/Chrome/GoogleDocsChromeSurfaceAdapter.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariSurfaceAdapter.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsProjectionTestSupport.h"

#include <optional>
#include <string>

namespace corvaline::testing {

// The two facades over the document ends of the test fixtures; the read test's core is the
// open page's facade's, so both see one cache.
class GoogleDocsFacadeTest : public GoogleDocsProjectionTest {
protected:
    void openChromePage() {
        openChrome();
        core.emplace(chrome.core());
    }
    void openSafariPage() {
        openSafari();
        core.emplace(safari.core());
    }
    const GoogleDocsSurfaceAdapterReads& facade() const {
        if (kind == GoogleDocsBrowserKind::chrome) return chrome;
        return safari;
    }
    // The editor the page shows, cached the way a read caches it, without reading the page.
    std::string cacheEditor() {
        const auto entry = core->recordLiveCandidate(root(), *candidate);
        return entry ? entry->cacheIdentity : "";
    }
    std::optional<std::string> cachedIdentity() const {
        const auto entry = core->liveCandidateCache().storedEntry();
        return entry ? std::optional(entry->cacheIdentity) : std::nullopt;
    }

    GoogleDocsChromeSurfaceAdapter chrome;
    GoogleDocsSafariSurfaceAdapter safari;
};

}  // namespace corvaline::testing
