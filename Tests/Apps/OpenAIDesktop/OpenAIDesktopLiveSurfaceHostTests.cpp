#include "Tests/Apps/OpenAIDesktop/OpenAIDesktopTestSupport.h"

#include "Apps/OpenAIDesktop/ChatGPT/ChatGPTNativeMacLiveSurfaceHost.h"
#include "Apps/OpenAIDesktop/Codex/CodexNativeMacLiveSurfaceHost.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

template <class Host>
class OpenAIDesktopLiveSurfaceHostTest : public testing::OpenAIDesktopTreeTest {
public:
    OpenAIDesktopLiveSurfaceHostTest() { load("codex-dark.json"); }

    size_t bridgeRequests() const {
        return host->requestCount("AXEnhancedUserInterface") + host->requestCount("AXManualAccessibility");
    }
    void makeBridgeRefuse() {
        host->modifyElement(processIdentifier, "application",
                            [](ax::SimulatedElement& application) { application.settable.clear(); });
    }

    Host surfaceHost;
};

using Hosts = ::testing::Types<ChatGPTNativeMacLiveSurfaceHost, CodexNativeMacLiveSurfaceHost>;
TYPED_TEST_SUITE(OpenAIDesktopLiveSurfaceHostTest, Hosts);

TYPED_TEST(OpenAIDesktopLiveSurfaceHostTest, PreparesAProcessOnceItsBridgeReportsOn) {
    auto& host = this->surfaceHost;
    EXPECT_EQ(host.rootForActiveProcess(), std::nullopt);
    EXPECT_EQ(host.root(0), std::nullopt);
    EXPECT_EQ(host.root(-3), std::nullopt);
    EXPECT_EQ(host.activeProcessIdentifier(), std::nullopt);
    EXPECT_EQ(this->bridgeRequests(), 0u);

    const auto pid = this->processIdentifier;
    EXPECT_EQ(host.root(pid), this->root());
    EXPECT_EQ(host.activeProcessIdentifier(), pid);
    EXPECT_EQ(host.preparedProcessIdentifiers(), std::set<int32_t>{pid});
    EXPECT_EQ(host.activationAttempts().at(pid), 1);
    // The page of the dark tree is there now.
    EXPECT_TRUE(this->is(this->reader.elementAttribute("AXFocusedUIElement", this->root(), 0.1f), "composer"));

    // A prepared process asks the bridge nothing.
    this->host->clearRequests();
    EXPECT_EQ(host.root(pid), this->root());
    EXPECT_EQ(host.rootForActiveProcess(), this->root());
    EXPECT_EQ(this->bridgeRequests(), 0u);
    EXPECT_EQ(host.activationAttempts().at(pid), 1);

    // Another identifier does not forget the prepared ones; none does.
    host.selectActiveProcess(pid + 1);
    EXPECT_EQ(host.preparedProcessIdentifiers(), std::set<int32_t>{pid});
    host.selectActiveProcess(std::nullopt);
    EXPECT_TRUE(host.preparedProcessIdentifiers().empty());
    EXPECT_TRUE(host.activationAttempts().empty());
    EXPECT_EQ(host.rootForActiveProcess(), std::nullopt);
    EXPECT_EQ(host.root(pid), this->root());
    EXPECT_GT(this->bridgeRequests(), 0u);
    EXPECT_EQ(host.activationAttempts().at(pid), 1);
}

TYPED_TEST(OpenAIDesktopLiveSurfaceHostTest, ActivatesOnEveryRequestWhileTheBridgeStaysOff) {
    auto& host = this->surfaceHost;
    this->makeBridgeRefuse();
    const auto pid = this->processIdentifier;
    EXPECT_EQ(host.root(pid), this->root());
    EXPECT_EQ(host.rootForActiveProcess(), this->root());
    EXPECT_EQ(host.root(pid), this->root());
    EXPECT_EQ(host.activationAttempts().at(pid), 3);
    EXPECT_TRUE(host.preparedProcessIdentifiers().empty());
    // Each activation handles both switches, with the bridge's own timeout.
    for (const auto& request : this->host->requests()) {
        EXPECT_FLOAT_EQ(request.timeoutSeconds, 0.05f);
    }
}

TYPED_TEST(OpenAIDesktopLiveSurfaceHostTest, EachHostKeepsItsOwnProcesses) {
    TypeParam other;
    const auto pid = this->processIdentifier;
    this->surfaceHost.root(pid);
    EXPECT_EQ(other.activeProcessIdentifier(), std::nullopt);
    EXPECT_TRUE(other.preparedProcessIdentifiers().empty());
    other.root(pid);
    EXPECT_EQ(other.activationAttempts().at(pid), 1);
    EXPECT_EQ(other.preparedProcessIdentifiers(), std::set<int32_t>{pid});
}

}  // namespace
}  // namespace corvaline
