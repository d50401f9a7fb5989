#include "SurfaceAdapters/Browser/BrowserHostObservationBinding.h"
#include "SurfaceAdapters/Browser/BrowserHostObservationProvider.h"
#include "SurfaceAdapters/Browser/BrowserHostURLExtractor.h"
#include "SurfaceAdapters/Browser/ChatGPTBrowserURLExtractor.h"

#include "Accessibility/LiveAXReader.h"

#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Reason = BrowserHostObservationUnavailableReason;
using Provider = BrowserHostObservationProvider;

constexpr std::string_view chrome = "com.google.Chrome";
constexpr std::string_view safari = "com.apple.Safari";

class BrowserHostObservationTest : public testing::SurfaceAdapterTest {
protected:
    BrowserHostObservationTest() { Provider::resetChromiumActivationState(); }
    ~BrowserHostObservationTest() override { Provider::resetChromiumActivationState(); }

    int32_t launch(std::string_view fixture, desktop::LaunchOptions options = {}) {
        return desktop.launch(testing::accessibilityFixture(fixture), options);
    }

    std::shared_ptr<ax::SimulatedAccessibilityHost> host() const { return desktop.accessibility(); }

    size_t enhancedInterfaceSets() const {
        const auto requests = host()->requests();
        return static_cast<size_t>(std::count_if(requests.begin(), requests.end(), [](const auto& request) {
            return request.kind == ax::SimulatedRequestKind::setValue && request.attribute == "AXEnhancedUserInterface";
        }));
    }

    void focusElement(int32_t pid, std::string_view id) {
        host()->setAttribute(pid, "application", "AXFocusedUIElement",
                             ax::Answer::of(ax::Value::element(host()->element(pid, id))));
    }

    std::optional<std::string> identityOf(int32_t pid, std::string_view id) const {
        return LiveAXReader{}.stableIdentity(host()->element(pid, id));
    }

    static std::optional<Reason> reasonOf(const BrowserHostObservation& observation) {
        if (const auto* unavailable = observation.routeEvidence.as<BrowserHostRouteEvidence::Unavailable>()) {
            return unavailable->reason;
        }
        return std::nullopt;
    }
};

TEST_F(BrowserHostObservationTest, SwitchesOnADarkChromeTreeOnceAndThenReadsItsPage) {
    const auto pid = launch("Chrome/chromium-browser-dark.json");
    const auto observation = Provider::observe(pid, chrome);
    EXPECT_EQ(observation->routeEvidence,
              BrowserHostRouteEvidence::available(BrowserHostRouteProof{.url = "https://chatgpt.com/c/42"}));
    EXPECT_EQ(observation->focusIdentity.focusedElementIdentity, identityOf(pid, "composer"));
    EXPECT_EQ(observation->focusIdentity.focusedWebAreaIdentity, identityOf(pid, "page"));
    EXPECT_EQ(enhancedInterfaceSets(), 1u);
    const BrowserProcessIdentity key{.processIdentifier = pid, .launchDate = desktop.application(pid)->launchDate};
    EXPECT_TRUE(Provider::hasChromiumActivationSucceeded(key));
    EXPECT_FALSE(Provider::chromiumActivationRetryState(key));

    // A launch that succeeded is never activated again.
    host()->clearRequests();
    EXPECT_TRUE(Provider::observe(pid, chrome)->routeEvidence.is<BrowserHostRouteEvidence::Available>());
    EXPECT_EQ(enhancedInterfaceSets(), 0u);
}

TEST_F(BrowserHostObservationTest, ATreeThatStaysDarkGetsOneEagerAndOneRetryActivationPerFocusScope) {
    const auto pid = launch("Chrome/chromium-browser-dark.json");
    host()->modifyElement(pid, "application", [](ax::SimulatedElement& element) {
        element.settable.erase("AXEnhancedUserInterface");
    });

    const auto first = Provider::observe(pid, chrome);
    EXPECT_EQ(enhancedInterfaceSets(), 2u);
    EXPECT_EQ(reasonOf(*first), Reason::focusedElementMissing);
    const BrowserProcessIdentity key{.processIdentifier = pid, .launchDate = desktop.application(pid)->launchDate};
    EXPECT_EQ(Provider::chromiumActivationRetryState(key)->attemptCount, 2);

    host()->clearRequests();
    Provider::observe(pid, chrome);
    EXPECT_EQ(enhancedInterfaceSets(), 0u);

    // Another focused window is another scope: two attempts again.
    ax::SimulatedElement other;
    other.id = "other-window";
    other.attributes.emplace("AXRole", ax::Answer::of(ax::Value::string("AXWindow")));
    host()->addElement(pid, "application", std::move(other));
    host()->setAttribute(pid, "application", "AXFocusedWindow",
                         ax::Answer::of(ax::Value::element(host()->element(pid, "other-window"))));
    host()->clearRequests();
    Provider::observe(pid, chrome);
    EXPECT_EQ(enhancedInterfaceSets(), 2u);
}

TEST_F(BrowserHostObservationTest, TheActivationTablesAreEmptiedOnceTheyHoldSixteenLaunches) {
    std::ifstream file(testing::accessibilityFixture("Chrome/chromium-browser-dark.json"));
    const std::string fixture((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto launchDark = [&](int32_t pid) {
        auto json = fixture;
        json.replace(json.find("5201"), 4, std::to_string(pid));
        desktop.launchFromJSON(json);
        host()->modifyElement(pid, "application", [](ax::SimulatedElement& element) {
            element.settable.erase("AXEnhancedUserInterface");
        });
        Provider::observe(pid, chrome);
        return BrowserProcessIdentity{.processIdentifier = pid, .launchDate = desktop.application(pid)->launchDate};
    };
    std::vector<BrowserProcessIdentity> keys;
    for (int32_t pid = 6001; pid <= 6016; ++pid) keys.push_back(launchDark(pid));
    EXPECT_TRUE(Provider::chromiumActivationRetryState(keys.front()));
    // A known launch keeps the tables as they are; a seventeenth one empties them first.
    Provider::observe(6001, chrome);
    EXPECT_TRUE(Provider::chromiumActivationRetryState(keys.front()));
    const auto newcomer = launchDark(6017);
    EXPECT_FALSE(Provider::chromiumActivationRetryState(keys.front()));
    EXPECT_FALSE(Provider::chromiumActivationRetryState(keys.back()));
    EXPECT_EQ(Provider::chromiumActivationRetryState(newcomer)->attemptCount, 2);
}

TEST_F(BrowserHostObservationTest, SafariIsNeverActivated) {
    const auto pid = launch("Safari/safari-smart-search.json");
    const auto observation = Provider::observe(pid, safari);
    EXPECT_EQ(observation->routeEvidence,
              BrowserHostRouteEvidence::available(
                  BrowserHostRouteProof{.url = "https://mail.google.com/mail/u/0/#inbox?compose=new"}));
    EXPECT_EQ(observation->focusIdentity.selectedRouteIdentity, identityOf(pid, "address"));
    EXPECT_FALSE(observation->focusIdentity.focusedWebAreaIdentity);
    EXPECT_EQ(enhancedInterfaceSets(), 0u);
    EXPECT_EQ(host()->requestCount("AXManualAccessibility"), 0u);
}

TEST_F(BrowserHostObservationTest, AWebAreasURLMakesTheObservationAvailableAndTheBindingFollowsFocusWithinIt) {
    const auto pid = launch("Chrome/chrome-web-area.json");
    const auto observation = Provider::observe(pid, chrome);
    ASSERT_EQ(observation->routeEvidence,
              BrowserHostRouteEvidence::available(BrowserHostRouteProof{.url = "https://mail.google.com/mail/u/0/#inbox"}));
    EXPECT_EQ(observation->processIdentity.targetBundleId, chrome);
    EXPECT_EQ(observation->processIdentity.launchDateReferenceInterval,
              Provider::referenceInterval(*desktop.application(pid)->launchDate));
    // The page's own URL ends the search: the address field is not looked for.
    EXPECT_FALSE(observation->selectedRouteElement);

    const auto binding = BrowserHostObservationBinding::make();
    binding->bind(observation);
    EXPECT_EQ(binding->routeProof(), BrowserHostRouteProof{.url = "https://mail.google.com/mail/u/0/#inbox"});
    EXPECT_TRUE(binding->isCurrent(pid));
    EXPECT_EQ(binding->validatedRoot(pid), ax::Element::application(pid));
    EXPECT_FALSE(binding->isCurrent(pid + 1));

    // The host replaced the focused element after a text change: same window, web area and URL.
    focusElement(pid, "subject");
    EXPECT_FALSE(binding->isCurrent(pid));
    EXPECT_TRUE(binding->advanceFocusedElementAfterTextMutation(pid));
    EXPECT_TRUE(binding->isCurrent(pid));
    EXPECT_EQ(binding->observation()->focusIdentity.focusedElementIdentity, identityOf(pid, "subject"));

    // A page that moved on is not followed.
    host()->setAttribute(pid, "page", "AXURL", ax::Answer::of(ax::Value::url("https://mail.google.com/mail/u/1/")));
    focusElement(pid, "composer");
    EXPECT_FALSE(binding->advanceFocusedElementAfterTextMutation(pid));
    EXPECT_EQ(binding->observation()->focusIdentity.focusedElementIdentity, identityOf(pid, "subject"));

    binding->clear();
    EXPECT_FALSE(binding->routeEvidence());
    EXPECT_FALSE(binding->isCurrent(pid));
}

TEST_F(BrowserHostObservationTest, ARelaunchedBrowserIsNotCurrent) {
    const auto pid = launch("Chrome/chrome-web-area.json", {.launchDate = Date{.secondsSince1970 = 1'800'000'000}});
    const auto binding = BrowserHostObservationBinding::make();
    binding->bind(Provider::observe(pid, chrome));
    ASSERT_TRUE(binding->isCurrent(pid));

    desktop.terminate(pid);
    launch("Chrome/chrome-web-area.json", {.launchDate = Date{.secondsSince1970 = 1'800'000'300}});
    EXPECT_FALSE(binding->isCurrent(pid));
    EXPECT_FALSE(binding->advanceFocusedElementAfterTextMutation(pid));
}

TEST_F(BrowserHostObservationTest, AnAddressFieldOnlyPageIsCurrentButCannotAdvance) {
    const auto pid = launch("Chrome/chrome-address-field-only.json");
    const auto observation = Provider::observe(pid, chrome);
    ASSERT_EQ(observation->routeEvidence,
              BrowserHostRouteEvidence::available(BrowserHostRouteProof{.url = "https://chatgpt.com/c/7"}));
    EXPECT_EQ(observation->focusIdentity.selectedRouteIdentity, identityOf(pid, "address"));
    EXPECT_EQ(observation->focusIdentity.selectedTabIdentity, identityOf(pid, "tab-active"));

    const auto binding = BrowserHostObservationBinding::make();
    binding->bind(observation);
    EXPECT_TRUE(binding->isCurrent(pid));
    EXPECT_FALSE(binding->advanceFocusedElementAfterTextMutation(pid));

    // Another tab selected: the stored tab no longer reads selected.
    host()->setAttribute(pid, "tab-active", "AXValue", ax::Answer::of(ax::Value::boolean(false)));
    EXPECT_FALSE(binding->isCurrent(pid));
}

// Focus moves to another element from the given read of the focused element on.
class FocusMovingBehaviour final : public ax::SimulatedElementBehaviour {
public:
    FocusMovingBehaviour(ax::Element before, ax::Element after, int movesAtRead)
        : before_(std::move(before)), after_(std::move(after)), movesAtRead_(movesAtRead) {}

    std::optional<ax::Answer> read(ax::SimulatedElement&, std::string_view attribute) override {
        if (attribute != "AXFocusedUIElement") return std::nullopt;
        return ax::Answer::of(ax::Value::element(++reads_ >= movesAtRead_ ? after_ : before_));
    }

private:
    ax::Element before_;
    ax::Element after_;
    int movesAtRead_;
    int reads_ = 0;
};

TEST_F(BrowserHostObservationTest, AFocusMoveDuringTheObservationIsStableOnlyWithinOneWebArea) {
    // The third focus read (the stability check) sees the new element.
    const auto pid = launch("Chrome/chrome-web-area.json");
    const auto moving =
        std::make_shared<FocusMovingBehaviour>(host()->element(pid, "composer"), host()->element(pid, "subject"), 3);
    host()->modifyElement(pid, "application", [&](ax::SimulatedElement& root) { root.behaviour = moving; });
    const auto observation = Provider::observe(pid, chrome);
    EXPECT_TRUE(observation->routeEvidence.is<BrowserHostRouteEvidence::Available>());
    EXPECT_EQ(observation->focusIdentity.focusedElementIdentity, identityOf(pid, "subject"));

    desktop.reset();
    Provider::resetChromiumActivationState();
    const auto addressOnly = launch("Chrome/chrome-address-field-only.json");
    const auto movingAway = std::make_shared<FocusMovingBehaviour>(host()->element(addressOnly, "address"),
                                                                   host()->element(addressOnly, "tab-other"), 3);
    host()->modifyElement(addressOnly, "application", [&](ax::SimulatedElement& root) { root.behaviour = movingAway; });
    EXPECT_EQ(reasonOf(*Provider::observe(addressOnly, chrome)), Reason::focusedIdentityUnavailable);
}

TEST_F(BrowserHostObservationTest, TellsWhyAPageCannotBeRouted) {
    struct Case {
        const char* name;
        std::string_view fixture;
        desktop::LaunchOptions options;
        std::string_view target;
        std::function<void(int32_t)> change;
        Reason reason;
    };
    const Case cases[] = {
        {"a process that is not running", "Chrome/chrome-web-area.json", {}, chrome, [&](int32_t pid) { desktop.terminate(pid); }, Reason::processUnavailable},
        {"a running application without a launch date", "Chrome/chrome-web-area.json", {.hasLaunchDate = false}, chrome, [](int32_t) {}, Reason::processLaunchIdentityUnavailable},
        {"another browser than asked for", "Chrome/chrome-web-area.json", {}, safari, [](int32_t) {}, Reason::processBundleMismatch},
        {"no focused window", "Chrome/chrome-web-area.json", {}, chrome, [&](int32_t pid) {
             host()->setAttribute(pid, "application", "AXFocusedWindow", ax::Answer::failing(ax::noValue));
         },
         Reason::focusedWindowMissing},
        {"focus outside any page and no address field", "Safari/safari-smart-search.json", {}, safari, [&](int32_t pid) { host()->setAttribute(pid, "address", "AXDescription", ax::Answer::of(ax::Value::string("Find"))); }, Reason::focusedWebAreaMissing},
        {"an address field without a URL", "Safari/safari-smart-search.json", {}, safari, [&](int32_t pid) { host()->setAttribute(pid, "address", "AXValue", ax::Answer::of(ax::Value::string("search me"))); }, Reason::routeURLMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.reset();
        Provider::resetChromiumActivationState();
        const auto pid = launch(c.fixture, c.options);
        c.change(pid);
        const auto observation = Provider::observe(pid, c.target);
        EXPECT_EQ(reasonOf(*observation), c.reason);
        const auto binding = BrowserHostObservationBinding::make();
        binding->bind(observation);
        EXPECT_FALSE(binding->isCurrent(pid));
        EXPECT_FALSE(binding->routeProof());
    }
}

TEST(BrowserHostURLExtractorTest, RecognisesAndNormalizesURLs) {
    struct Case {
        const char* text;
        bool looksLikeURL;
        std::optional<std::string> normalized;
    };
    const Case cases[] = {
        {"https://chatgpt.com/c/1", true, "https://chatgpt.com/c/1"},
        {"http://intranet", true, "http://intranet"},
        {"mail.google.com/mail/u/0", true, "https://mail.google.com/mail/u/0"},
        {"9gag.com", true, "https://9gag.com"},
        {"localhost", false, std::nullopt},
        {"search for cats.com", false, std::nullopt},
        {".hidden.example", false, std::nullopt},
        {"HTTPS://EXAMPLE.COM", true, "https://HTTPS://EXAMPLE.COM"},
        {"HTTPS://localhost", false, std::nullopt},
        {"élan.fr", true, "https://élan.fr"},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ChatGPTBrowserURLExtractor::looksLikeURL(c.text), c.looksLikeURL);
        EXPECT_EQ(BrowserHostURLExtractor::normalizedURLString(std::optional<std::string>(c.text)), c.normalized);
    }
    EXPECT_EQ(BrowserHostURLExtractor::normalizedURLString(std::optional<std::string>("  chatgpt.com\n")),
              "https://chatgpt.com");
    EXPECT_EQ(BrowserHostURLExtractor::normalizedURLString(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(fromRawValue<Reason>("routeURLMissing"), Reason::routeURLMissing);
    EXPECT_EQ(fromRawValue<Reason>("RouteURLMissing"), std::nullopt);
}

}  // namespace
}  // namespace corvaline
