#include "SurfaceAdapters/Placement/SurfaceRectRules.h"
#include "Tests/Apps/GoogleDocs/GoogleDocsSurfaceReadTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

// The Chrome host with another cache mode.
class CacheModeHost final : public GoogleDocsSurfaceHost {
public:
    explicit CacheModeHost(GoogleDocsCandidateCacheMode mode) : access_(mode) {}

    GoogleDocsBrowserKind browserKind() const override { return chrome_.browserKind(); }
    const GoogleDocsCandidateAccessPlanning& candidateAccess() const override { return access_; }
    GoogleDocsSurfaceTruthMode truthMode() const override { return chrome_.truthMode(); }
    const GoogleDocsSelectionResolving& selectionResolver() const override { return chrome_.selectionResolver(); }
    const GoogleDocsBoundaryResolving& boundaryResolver() const override { return chrome_.boundaryResolver(); }
    const GoogleDocsPlacementReading& placementReader() const override { return chrome_.placementReader(); }
    GoogleDocsInjectionMode injectionMode() const override { return chrome_.injectionMode(); }

private:
    class Access final : public GoogleDocsCandidateAccessPlanning {
    public:
        explicit Access(GoogleDocsCandidateCacheMode mode) : mode_(mode) {}
        GoogleDocsFocusedEditableDiscoveryPolicy discoveryPolicy() const override { return chrome_.discoveryPolicy(); }
        GoogleDocsCandidateCacheMode cacheMode() const override { return mode_; }
        GoogleDocsCachedCandidateValidation cachedCandidateValidation() const override {
            return chrome_.cachedCandidateValidation();
        }
        GoogleDocsCandidateAccessRoute candidateAccessRoute(GoogleDocsCandidateAccessRead read,
                                                            const GoogleDocsScopedInputBuffer& buffer) const override {
            return chrome_.candidateAccessRoute(read, buffer);
        }

    private:
        GoogleDocsCandidateAccess chrome_{GoogleDocsBrowserKind::chrome};
        GoogleDocsCandidateCacheMode mode_;
    };

    GoogleDocsChromeSurfaceHost chrome_;
    Access access_;
};

class GoogleDocsLiveCandidateCacheTest : public GoogleDocsSurfaceReadTest {
protected:
    std::optional<GoogleDocsLiveCandidateRead> fastRead(const std::optional<std::string>& pageURL = std::nullopt,
                                                        const std::optional<std::string>& documentID = std::nullopt,
                                                        const std::optional<std::string>& tabID = std::nullopt,
                                                        const std::optional<std::string>& expectedSurfaceID = std::nullopt) {
        return core->fastLiveCandidateRead(root(), pageURL, documentID, tabID, expectedSurfaceID, reader);
    }
    bool cached() const { return core->liveCandidateCache().hasEntry(); }
};

TEST_F(GoogleDocsLiveCandidateCacheTest, FastReadsDropOnlyWhatThePageNoLongerShows) {
    struct Case {
        std::string name;
        std::function<void()> change;
        std::function<std::optional<GoogleDocsLiveCandidateRead>()> read;
        bool reads;
        bool keepsEntry;
    };
    const auto plain = [this]() { return fastRead(); };
    const auto none = []() {};
    const Case cases[] = {
        {"unchanged", none, plain, true, true},
        {"no root", none,
         [this]() { return core->fastLiveCandidateRead(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                       std::nullopt, reader); },
         false, true},
        {"another root", none,
         [this]() { return core->fastLiveCandidateRead(AXUIElement::application(processIdentifier + 1),
                                                       std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                       reader); },
         false, false},
        {"an expected URL that is no URL", none, [this]() { return fastRead("not a page"); }, true, true},
        {"another document's URL", none,
         [this]() { return fastRead("https://docs.google.com/document/d/other/edit"); }, false, false},
        {"a web area without a URL", [this]() { remove("web-area", "AXURL"); }, plain, false, false},
        {"focus elsewhere", [this]() { setElement("application", "AXFocusedUIElement", "font-size"); }, plain,
         false, false},
        {"a frame moved less than the rounding",
         [this]() { setFrame("appview", {100.4, 150, 1100, 1200}); }, plain, true, true},
        {"a frame moved by the rounding", [this]() { setFrame("appview", {100.6, 150, 1100, 1200}); }, plain,
         false, false},
        {"an empty frame", [this]() { setFrame("appview", {100, 150, 0, 1200}); }, plain, false, false},
        {"a toolbar control renamed", [this]() { setString("zoom", "AXDOMIdentifier", "zoom"); }, plain, false,
         false},
        {"a caret moved out of the editor", [this]() { setElement("caret", "AXParent", "docs-toolbar"); }, plain, false, false},
        {"a retitled document", [this]() { setString("web-area", "AXTitle", "Renamed - Google Docs"); }, plain,
         true, true},
        {"an unreadable title", [this]() { remove("web-area", "AXTitle"); }, plain, true, true},
        {"another expected document", none,
         [this]() { return fastRead(std::nullopt, std::string("other")); }, false, true},
        {"another expected tab", none,
         [this]() { return fastRead(std::nullopt, std::nullopt, std::string("t.1")); }, false, true},
        {"another expected surface", none,
         [this]() { return fastRead(std::nullopt, std::nullopt, std::nullopt, std::string("googleDocs.chrome:x")); },
         false, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        openChrome();
        const auto entry = core->recordLiveCandidate(root(), *candidate);
        ASSERT_TRUE(entry);
        test.change();
        host->clearRequests();
        const auto read = test.read();
        EXPECT_EQ(read.has_value(), test.reads);
        EXPECT_EQ(cached(), test.keepsEntry);
        EXPECT_EQ(host->requestCount("AXChildren"), 0u);
        if (!read) continue;
        EXPECT_EQ(read->cacheIdentity, std::optional(entry->cacheIdentity));
        EXPECT_EQ(read->candidate.pageURL, std::string(docsDocumentURL));
        EXPECT_EQ(read->candidate.composeFrame, suggestionRect(*reader.frame(element("appview"), 0.025f)));
    }
    // The title the read used is the one it could read, else the cached one.
    openChrome();
    core->recordLiveCandidate(root(), *candidate);
    remove("web-area", "AXTitle");
    EXPECT_EQ(fastRead()->candidate.webAreaTitle, "Quarterly plan - Google Docs");
}

TEST_F(GoogleDocsLiveCandidateCacheTest, OnlyChromeRequiresTheCaret) {
    openChrome();
    auto withoutCaret = *candidate;
    withoutCaret.caretElement.reset();
    core->recordLiveCandidate(root(), withoutCaret);
    EXPECT_FALSE(fastRead());
    EXPECT_FALSE(cached());

    openSafari();
    withoutCaret = *candidate;
    withoutCaret.caretElement.reset();
    core->recordLiveCandidate(root(), withoutCaret);
    EXPECT_TRUE(fastRead());
    EXPECT_TRUE(cached());
}

TEST_F(GoogleDocsLiveCandidateCacheTest, RemovalsNameTheEntryTheyRead) {
    openChrome();
    auto& cache = core->liveCandidateCache();
    EXPECT_FALSE(fastRead());  // an empty cache
    const auto first = core->recordLiveCandidate(root(), *candidate);
    const auto second = core->recordLiveCandidate(root(), *candidate);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->cacheIdentity, second->cacheIdentity);
    EXPECT_EQ(cache.storedEntry()->cacheIdentity, second->cacheIdentity);

    EXPECT_FALSE(cache.clear(std::optional<std::string>()));
    EXPECT_FALSE(cache.clear(std::optional(first->cacheIdentity)));
    cache.clear(*first);
    EXPECT_TRUE(cached());
    EXPECT_FALSE(cache.recordIfEmpty(*first));
    EXPECT_TRUE(cache.snapshot(root()));
    EXPECT_FALSE(cache.snapshot(AXUIElement::application(processIdentifier + 1)));
    EXPECT_TRUE(cache.clear(std::optional(second->cacheIdentity)));
    EXPECT_FALSE(cached());
    EXPECT_TRUE(cache.recordIfEmpty(*first));

    // Nothing is stored without reuse or for a page that is not a document.
    core.emplace(std::make_shared<CacheModeHost>(GoogleDocsCandidateCacheMode::disabled),
                 std::make_shared<GoogleDocsLiveCandidateCache>());
    EXPECT_FALSE(core->recordLiveCandidate(root(), *candidate));
    EXPECT_FALSE(cached());
    core.emplace(std::make_shared<CacheModeHost>(GoogleDocsCandidateCacheMode::reusable),
                 std::make_shared<GoogleDocsLiveCandidateCache>());
    auto spreadsheet = *candidate;
    spreadsheet.pageURL = "https://docs.google.com/spreadsheets/d/1AbC_dEf-123/edit";
    EXPECT_FALSE(core->recordLiveCandidate(root(), spreadsheet));
    EXPECT_FALSE(cached());
}

TEST_F(GoogleDocsLiveCandidateCacheTest, ForgetsAnOfficeDiscoveryOnlyWhenTheRejectionCallsItIntoQuestion) {
    openChrome();
    auto& cache = core->liveCandidateCache();
    const auto rejection = [](GoogleDocsTerminalBoundaryCacheRecovery recovery) {
        return GoogleDocsTerminalBoundaryRejection{.diagnosticReason = "officeEditingControlUnavailable",
                                                   .isRetryable = true,
                                                   .cacheRecovery = recovery};
    };
    using Recovery = GoogleDocsTerminalBoundaryCacheRecovery;
    auto incomplete = *candidate;
    incomplete.officeEditingFileExtensionElement.reset();
    incomplete.officeEditingOwnershipDiscoveryWasConclusive = false;
    ASSERT_TRUE(candidate->officeEditingFileExtensionElement);

    auto entry = core->recordLiveCandidate(root(), *candidate);
    EXPECT_FALSE(cache.clearOfficeEditingDiscovery(rejection(Recovery::none), entry->cacheIdentity, *candidate));
    EXPECT_FALSE(cache.clearOfficeEditingDiscovery(rejection(Recovery::invalidateCachedOfficeEditingElement),
                                                   std::nullopt, *candidate));
    EXPECT_FALSE(cache.clearOfficeEditingDiscovery(rejection(Recovery::invalidateCachedOfficeEditingElement),
                                                   std::string("another"), *candidate));
    // The cached control saw it; an incomplete discovery does not.
    EXPECT_FALSE(cache.clearOfficeEditingDiscovery(rejection(Recovery::invalidateIncompleteOfficeDiscovery),
                                                   entry->cacheIdentity, *candidate));
    EXPECT_FALSE(cache.clearOfficeEditingDiscovery(rejection(Recovery::invalidateCachedOfficeEditingElement),
                                                   entry->cacheIdentity, incomplete));
    EXPECT_TRUE(cache.clearOfficeEditingDiscovery(rejection(Recovery::invalidateCachedOfficeEditingElement),
                                                  entry->cacheIdentity, *candidate));
    EXPECT_FALSE(cached());

    entry = core->recordLiveCandidate(root(), incomplete);
    auto conclusive = incomplete;
    conclusive.officeEditingOwnershipDiscoveryWasConclusive = true;
    EXPECT_FALSE(cache.clearOfficeEditingDiscovery(rejection(Recovery::invalidateIncompleteOfficeDiscovery),
                                                   entry->cacheIdentity, conclusive));
    EXPECT_TRUE(cache.clearOfficeEditingDiscovery(rejection(Recovery::invalidateIncompleteOfficeDiscovery),
                                                  entry->cacheIdentity, incomplete));
    EXPECT_FALSE(cached());
}

}  // namespace
}  // namespace corvaline::testing
