#include "Apps/GoogleDocs/Chrome/GoogleDocsChromeSurfaceAdapter.h"
#include "Apps/GoogleDocs/Safari/GoogleDocsSafariSurfaceAdapter.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/Concurrency/Task.h"

#include "Tests/Main/SpinWait.h"
#include "Tests/Apps/GoogleDocs/GoogleDocsSurfaceReadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

// Structural discovery walking on a real thread of its own while the test executor runs the
// awaiting task; the page's behaviours run on whichever thread reads them.
class GoogleDocsStructuralDiscoveryTest : public GoogleDocsSurfaceReadTest {
protected:
    static std::shared_ptr<SerialQueue> ownThread() {
        return std::make_shared<SerialQueue>("test.google-docs.structural-discovery", SerialQueue::ownThread);
    }

    Task<void> startDiscovery(const std::optional<std::string>& pageURL = std::nullopt) {
        discoveryPageURL = pageURL;
        return Task<void>::start([this]() -> Async<void> {
            const std::optional<AXUIElement> application = root();
            if (kind == GoogleDocsBrowserKind::chrome) {
                co_await chrome.prepareStructuralDiscovery(application, discoveryPageURL);
            } else {
                co_await safari.prepareStructuralDiscovery(application, discoveryPageURL);
            }
        });
    }
    // The walk ends on its thread, then its result is recorded on the executor.
    bool finish(const Task<void>& task) {
        return spinUntil(
            [&] {
                executor.runUntilIdle();
                return task.isFinished();
            },
            "the discovery ended");
    }
    bool discover(const std::optional<std::string>& pageURL = std::nullopt) {
        const auto task = startDiscovery(pageURL);
        return finish(task);
    }
    std::optional<GoogleDocsLiveCandidateCache::Entry> stored() const { return core->liveCandidateCache().storedEntry(); }

    void whenRead(std::string_view id, std::string attribute, std::function<void()> action) {
        host->modifyElement(processIdentifier, id, [&](ax::SimulatedElement& element) {
            element.behaviour = std::make_shared<RunsWhenRead>(std::move(attribute), std::move(action));
        });
    }

    std::optional<std::string> discoveryPageURL;
    GoogleDocsChromeSurfaceAdapter chrome{ownThread()};
    GoogleDocsSafariSurfaceAdapter safari{ownThread()};
};

TEST_F(GoogleDocsStructuralDiscoveryTest, StoresTheEditorFoundOffTheMainThread) {
    openChrome();
    core.emplace(chrome.core());
    std::atomic<bool> readOnTheMainThread{true};
    const auto mainThread = std::this_thread::get_id();
    whenRead("text-target", "AXRole", [&] { readOnTheMainThread = std::this_thread::get_id() == mainThread; });
    ASSERT_TRUE(chrome.requiresStructuralDiscovery());
    ASSERT_TRUE(discover());
    EXPECT_FALSE(readOnTheMainThread);
    const auto entry = stored();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->surfaceID, surfaceID);
    EXPECT_EQ(entry->documentID, "1AbC_dEf-123");
    EXPECT_EQ(entry->documentTabID, "t.0");
    EXPECT_FALSE(chrome.requiresStructuralDiscovery());
    // A journal read now finds the editor without a walk.
    host->clearRequests();
    EXPECT_TRUE(chrome.suggestionSurfaceRead(root(), std::nullopt, 1, typedOnto(chromeDraft, "es")));
    EXPECT_EQ(host->requestCount("AXFocusedWindow"), 0u);
}

TEST_F(GoogleDocsStructuralDiscoveryTest, SafariTakesTheGivenPageURLAsAURL) {
    openSafari();
    core.emplace(safari.core());
    host->clearRequests();
    ASSERT_TRUE(discover(" docs.google.com/document/d/1AbC_dEf-123/edit?tab=t.0\n"));
    const auto entry = stored();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->candidate.pageURL, "https://docs.google.com/document/d/1AbC_dEf-123/edit?tab=t.0");
    EXPECT_EQ(entry->surfaceID, surfaceID);
    // The address field was not needed.
    EXPECT_EQ(host->requestCount("address", "AXValue"), 0u);
}

TEST_F(GoogleDocsStructuralDiscoveryTest, AnEntryRecordedWhileTheWalkRunsWins) {
    openChrome();
    core.emplace(chrome.core());
    std::optional<std::string> recorded;
    // A read on the main thread records its editor while the walk is under way. (The behaviour
    // runs under the host's lock: it may not read the page.)
    const AXUIElement application = root();
    whenRead("text-target", "AXRole", [&] {
        if (!recorded) recorded = core->recordLiveCandidate(application, *candidate)->cacheIdentity;
    });
    ASSERT_TRUE(discover());
    ASSERT_TRUE(recorded);
    const auto entry = stored();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->cacheIdentity, *recorded);
}

TEST_F(GoogleDocsStructuralDiscoveryTest, AnEntryForAnotherRootStaysWhileTheWalkRuns) {
    openChrome();
    core.emplace(chrome.core());
    auto other = core->recordLiveCandidate(root(), *candidate);
    ASSERT_TRUE(other);
    other->root = AXUIElement::application(processIdentifier + 1000);
    other->cacheIdentity = "another-browser";
    core->liveCandidateCache().record(*other);
    host->clearRequests();
    ASSERT_TRUE(discover());
    EXPECT_GT(host->requestCount("AXFocusedWindow"), 0u);
    EXPECT_EQ(stored()->cacheIdentity, "another-browser");
}

TEST_F(GoogleDocsStructuralDiscoveryTest, CancellingTheAwaiterStopsTheWalkAtItsNextStep) {
    openChrome();
    core.emplace(chrome.core());
    std::optional<Task<void>> task;
    std::atomic<bool> cancelled{false};
    whenRead("text-target", "AXRole", [&] {
        if (!cancelled.exchange(true)) task->cancel();
    });
    task = startDiscovery();
    host->clearRequests();
    ASSERT_TRUE(finish(*task));
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(stored());
    // The walk never reached the page's structure beyond the editor's own chain.
    for (const char* id : {"docs-toolbar", "font-size", "bold", "office-control", "page-content", "marker-group"}) {
        EXPECT_EQ(host->requestCount(id, "AXDOMIdentifier"), 0u) << id;
        EXPECT_EQ(host->requestCount(id, "AXChildren"), 0u) << id;
    }

    // The same walk uncancelled reads them, and stores its editor.
    openChrome();
    core.emplace(chrome.core());
    host->clearRequests();
    ASSERT_TRUE(discover());
    EXPECT_TRUE(stored());
    EXPECT_GT(host->requestCount("bold", "AXDOMIdentifier"), 0u);
}

// The editor is found, but its inline style controls are not the page's.
TEST_F(GoogleDocsStructuralDiscoveryTest, AnEditorFailingTheInlineStyleValidationIsNotStored) {
    openChrome();
    core.emplace(chrome.core());
    setString("bold", "AXDOMIdentifier", "another-button");
    ASSERT_TRUE(core->focusedLiveCandidate(root(), std::nullopt, reader));
    ASSERT_TRUE(discover());
    EXPECT_FALSE(stored());
    EXPECT_TRUE(chrome.requiresStructuralDiscovery());
}

TEST_F(GoogleDocsStructuralDiscoveryTest, NothingIsStoredForAPageThatIsNotADocument) {
    openSafari();
    core.emplace(safari.core());
    ASSERT_TRUE(discover("https://docs.google.com/spreadsheets/d/1AbC_dEf-123/edit"));
    EXPECT_FALSE(stored());
    EXPECT_TRUE(safari.requiresStructuralDiscovery());
}

}  // namespace
}  // namespace corvaline::testing
