#include "Tests/Apps/Gmail/GmailTestSupport.h"

#include "Apps/Gmail/Extraction/GmailAXTextEquivalence.h"
#include "Apps/Gmail/Extraction/GmailBrowserURLExtractor.h"
#include "Apps/Gmail/Extraction/GmailFocusedEditableFinder.h"
#include "Apps/Gmail/Extraction/GmailScopedStructureSearch.h"
#include "Apps/Gmail/Extraction/GmailSurfaceIdentity.h"
#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"
#include "SurfaceAdapters/Candidates/ValidatedAXSurfaceCandidateLease.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::GmailSurfaceTest;
using Candidate = GmailFocusedEditableFinder::FocusedEditableCandidate;

constexpr std::string_view replyURL = "https://mail.google.com/mail/u/0/#inbox/FMfcgzQXJ";

TEST(GmailBrowserURLExtractorTest, AcceptsOnlyTheGmailWebHost) {
    struct Case {
        const char* url;
        bool gmail;
    };
    for (const auto& c : std::vector<Case>{
             {"https://mail.google.com/mail/u/0/#inbox", true},
             {"  mail.google.com/mail/u/0/?compose=new\n", true},
             {"https://MAIL.GOOGLE.COM/mail", true},
             {"Mail.Google.com", true},
             {"http://mail.google.com:443/mail", true},
             {"https://mail.google.com.example.net/mail", false},
             {"https://evilmail.google.com/mail", false},
             {"https://inbox.mail.google.com/", false},
             {"https://example.net/?next=mail.google.com", false},
             {"mail google com", false},
             {"", false},
         }) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(GmailBrowserURLExtractor::isGmailURL(c.url), c.gmail);
    }
    EXPECT_EQ(fromRawValue<GmailBrowserKind>("safari"), GmailBrowserKind::safari);
    EXPECT_EQ(fromRawValue<GmailBrowserKind>("Chrome"), std::nullopt);
}

TEST(GmailAXTextEquivalenceTest, SpacesAreSpacesAndLineBreaksStay) {
    EXPECT_EQ(GmailAXTextEquivalence::normalizedForStructuralComparison("a\tb\u00a0c\u202fd\u2007e\nf"),
              "a b c d e\nf");
    EXPECT_TRUE(GmailAXTextEquivalence::isTrailingAXWhitespaceOnly("\u202f"));
    EXPECT_TRUE(GmailAXTextEquivalence::isTrailingAXWhitespaceOnly(" \n"));
    EXPECT_FALSE(GmailAXTextEquivalence::isTrailingAXWhitespaceOnly(""));
    EXPECT_FALSE(GmailAXTextEquivalence::isTrailingAXWhitespaceOnly(" x"));
}

class GmailFocusedEditableFinderTest : public GmailSurfaceTest {
public:
    std::optional<Candidate> find(std::optional<std::string> pageURL = std::string(replyURL)) {
        return GmailFocusedEditableFinder::find(optionalRoot(), GmailBrowserKind::chrome, pageURL, reader);
    }
    void placeWebArea(double x, double y, double width, double height) {
        set("web-area", "AXPosition", ax::Value::point({x, y}));
        set("web-area", "AXSize", ax::Value::size({width, height}));
    }
};

TEST_F(GmailFocusedEditableFinderTest, FindsTheComposeBodyByEachStrategy) {
    struct Case {
        const char* name;
        std::function<void(GmailFocusedEditableFinderTest&)> change;
        std::optional<std::string> strategy;
    };
    const auto classes = [](std::vector<std::string> list) {
        std::vector<ax::Value> values;
        for (auto& entry : list) values.push_back(ax::Value::string(entry));
        return ax::Value::list(std::move(values));
    };
    const std::vector<Case> cases = {
        {"focus chain", [](auto&) {}, "focusedElement.chain.webArea.focusChain"},
        {"the focused window's focused element",
         [](auto& test) {
             test.remove("application", "AXFocusedUIElement");
             test.set("window", "AXFocusedUIElement", ax::Value::element(test.element("body")));
         },
         "focusedWindow.focusedElement.chain.webArea.focusChain"},
        {"web area in the editor's window",
         [](auto& test) {
             test.remove("application", "AXFocusedWindow");
             test.set("body", "AXParent", ax::Value::element(test.element("window")));
         },
         "focusedElement.chain.webArea.editorWindow"},
        {"web area below the root",
         [](auto& test) {
             test.remove("application", "AXFocusedWindow");
             test.remove("body", "AXWindow");
             test.set("body", "AXParent", ax::Value::element(test.root()));
         },
         "focusedElement.chain.webArea.root"},
        {"bounded fallback from the focused window",
         [](auto& test) { test.set("application", "AXFocusedUIElement", ax::Value::element(test.element("window"))); },
         "fallback.bounded"},
        {"classes as one string",
         [](auto& test) {
             test.set("body", "AXDOMClassList", ax::Value::string("[Am, aiL, Al, editable, LW-avf, tS-tW]"));
         },
         "focusedElement.chain.webArea.focusChain"},
        {"without tS-tW",
         [&](auto& test) { test.set("body", "AXDOMClassList", classes({"Am", "aiL", "Al", "editable", "LW-avf"})); },
         std::nullopt},
        {"classes in other letters",
         [&](auto& test) {
             test.set("body", "AXDOMClassList", classes({"am", "aiL", "Al", "editable", "LW-avf", "tS-tW"}));
         },
         std::nullopt},
        {"not editable", [](auto& test) { test.set("body", "AXEditable", ax::Value::boolean(false)); }, std::nullopt},
        {"disabled", [](auto& test) { test.set("body", "AXEnabled", ax::Value::boolean(false)); }, std::nullopt},
        {"web area 20 points away", [](auto& test) { test.placeWebArea(1040, 420, 100, 100); },
         "focusedElement.chain.webArea.focusChain"},
        {"web area 30 points away", [](auto& test) { test.placeWebArea(1050, 420, 100, 100); }, std::nullopt},
        {"web area on another page",
         [](auto& test) { test.set("web-area", "AXURL", ax::Value::url("https://calendar.example.com/")); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.reset();
        launch("chrome-inline-reply.json");
        c.change(*this);
        const auto candidate = find();
        ASSERT_EQ(candidate.has_value(), c.strategy.has_value());
        if (!candidate) continue;
        EXPECT_EQ(candidate->finderStrategy, *c.strategy);
        EXPECT_TRUE(reader.elementsEqual(candidate->element, element("body")));
        EXPECT_TRUE(reader.elementsEqual(candidate->webArea, element("web-area")));
        EXPECT_EQ(candidate->role, "AXTextArea");
        EXPECT_EQ(candidate->bodyDescription, "Message Body");
        EXPECT_EQ(candidate->domIdentifier, ":r1");
        EXPECT_EQ(candidate->pageURL, replyURL);
        EXPECT_EQ(candidate->webAreaTitle, "Inbox - ada@example.com - Gmail");
        EXPECT_EQ(candidate->frame, (SuggestionRect{420, 420, 600, 200}));
    }

    desktop.reset();
    launch("other-host.json");
    EXPECT_FALSE(find("https://mail.google.com.example.net/mail/u/0/"));
    EXPECT_FALSE(find(std::nullopt));
    EXPECT_FALSE(find("mail google"));
}

TEST_F(GmailFocusedEditableFinderTest, RebuildsARetainedBodyOnlyInTheFocusedWindowOfItsPage) {
    launch("chrome-inline-reply.json");
    // The page URL without its scheme is normalized before it is compared.
    const auto retained = GmailFocusedEditableFinder::candidateFromRetainedElement(
        element("body"), optionalRoot(), std::optional<std::string>("mail.google.com/mail/u/0/#inbox/FMfcgzQXJ"),
        reader);
    ASSERT_TRUE(retained);
    EXPECT_EQ(retained->finderStrategy, "retainedElement.focusChain");
    EXPECT_EQ(retained->windowTitle, "Inbox - ada@example.com - Gmail");
    EXPECT_EQ(retained->windowAXIdentity, *reader.stableIdentity(element("window")));

    EXPECT_FALSE(GmailFocusedEditableFinder::candidateFromRetainedElement(
        element("body"), optionalRoot(), std::optional<std::string>("https://mail.google.com/mail/u/1/"), reader));
    set("application", "AXFocusedWindow", ax::Value::element(element("web-area")));
    EXPECT_FALSE(GmailFocusedEditableFinder::candidateFromRetainedElement(
        element("body"), optionalRoot(), std::optional<std::string>(replyURL), reader));
}

TEST_F(GmailFocusedEditableFinderTest, FindsTheStandaloneAndSafariComposersAlike) {
    launch("chrome-standalone-new-message.json");
    const auto standalone = find("https://mail.google.com/mail/u/0/#inbox?compose=new");
    ASSERT_TRUE(standalone);
    EXPECT_EQ(standalone->domIdentifier, ":s7");
    const auto identity = GmailBrowserSurfaceLeasePolicy::semanticIdentity(*standalone, GmailBrowserKind::chrome);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->pageURL, "https://mail.google.com/mail/u/0/#inbox");

    desktop.reset();
    launch("safari-compose.json");
    // The web area reports its address without a scheme.
    const auto safari = GmailFocusedEditableFinder::find(
        optionalRoot(), GmailBrowserKind::safari, std::optional<std::string>("mail.google.com/mail/u/0/?compose=new"),
        reader);
    ASSERT_TRUE(safari);
    EXPECT_EQ(safari->finderStrategy, "focusedElement.chain.webArea.focusChain");
    EXPECT_EQ(safari->pageURL, "https://mail.google.com/mail/u/0/?compose=new");
    // Gmail in Safari names the body "undefined": the accessibility identities name it instead.
    const auto safariIdentity = GmailBrowserSurfaceLeasePolicy::semanticIdentity(*safari, GmailBrowserKind::safari);
    ASSERT_TRUE(safariIdentity);
    EXPECT_TRUE(safariIdentity->stableKey.is<GmailBrowserSurfaceSemanticIdentity::StableKey::Ax>());
}

// 250 children under one node: the web-area walk takes the first 220, the editable walk the last
// 220 from the last down.
TEST_F(GmailFocusedEditableFinderTest, WalksTakeTheirOwnEndOfAWideNode) {
    std::string children;
    for (int index = 1; index <= 250; ++index) {
        if (index > 1) children += ",";
        children += R"({"id": "c)" + std::to_string(index) + R"(", "attributes": {"AXRole": "AXGroup"}})";
    }
    launchJSON(R"({"application": {"processIdentifier": 6110, "bundleIdentifier": "com.google.Chrome", "name": "Chrome"},
      "root": {"id": "application", "attributes": {"AXRole": "AXApplication", "AXFocusedWindow": {"element": "window"},
                                                   "AXFocusedUIElement": {"element": "list"}},
        "children": [{"id": "window", "attributes": {"AXRole": "AXWindow"},
          "children": [{"id": "list", "attributes": {"AXRole": "AXGroup"}, "children": [)" +
               children + "]}]}]}}");
    host->clearRequests();
    EXPECT_FALSE(find());
    // c1 to c30 are seen by the web-area walk alone; the others once by each of the three
    // fallback roots (the focused window, the focused list, the root), and c31 to c220 by the
    // web-area walk as well.
    EXPECT_EQ(requests("c1", "AXRole"), 1u);
    EXPECT_EQ(requests("c30", "AXRole"), 1u);
    EXPECT_EQ(requests("c31", "AXRole"), 4u);
    EXPECT_EQ(requests("c220", "AXRole"), 4u);
    EXPECT_EQ(requests("c221", "AXRole"), 3u);
    EXPECT_EQ(requests("c250", "AXRole"), 3u);
}

TEST_F(GmailFocusedEditableFinderTest, NearestUniqueSiblingDescendantRefusesAmbiguityAndWideParents) {
    launch("chrome-inline-reply.json");
    const auto classed = [this](std::string_view domClass) {
        return std::function<bool(const AXUIElement&)>([this, domClass](const AXUIElement& candidate) {
            return GmailScopedStructureSearch::hasClass(domClass, candidate, reader);
        });
    };
    using Result = GmailScopedStructureSearch::Result;
    const auto found = GmailScopedStructureSearch::nearestUniqueSiblingDescendant(element("paragraph-1"), reader,
                                                                                  classed("gmail_attr"));
    ASSERT_TRUE(found.found());
    EXPECT_TRUE(reader.elementsEqual(*found.found(), element("attribution")));

    set("quote", "AXDOMClassList", ax::Value::string("gmail_attr"));
    EXPECT_TRUE((GmailScopedStructureSearch::nearestUniqueSiblingDescendant(element("paragraph-1"), reader,
                                                                            classed("gmail_attr"))
                     .is<Result::Ambiguous>()));
    // Nothing matches up to the web area.
    EXPECT_TRUE((GmailScopedStructureSearch::nearestUniqueSiblingDescendant(element("paragraph-1"), reader,
                                                                            classed("nowhere"))
                     .is<Result::NotFound>()));

    for (int index = 0; index < 220; ++index) {
        host->addElement(processIdentifier, "body", ax::SimulatedElement{.attributes = {{"AXRole", ax::Answer::of(ax::Value::string("AXGroup"))}}});
    }
    EXPECT_TRUE((GmailScopedStructureSearch::nearestUniqueSiblingDescendant(element("paragraph-1"), reader,
                                                                            classed("gmail_attr"))
                     .is<Result::Truncated>()));
}

// MARK: Identity

Candidate identified(std::string domIdentifier, std::string composer, std::string webArea, std::string window,
                     std::string pageURL = std::string(replyURL)) {
    return Candidate{.element = AXUIElement::application(1),
                     .webArea = AXUIElement::application(1),
                     .role = "AXTextArea",
                     .domIdentifier = std::move(domIdentifier),
                     .composerAXIdentity = std::move(composer),
                     .webAreaAXIdentity = std::move(webArea),
                     .windowAXIdentity = std::move(window),
                     .pageURL = std::move(pageURL),
                     .frame = SuggestionRect{970, 500, 600, 200},
                     .windowTitle = "Inbox",
                     .windowFrame = SuggestionRect{0, 25, 1440, 875}};
}

std::string hashOf(const std::vector<std::string>& fields) {
    std::string joined;
    for (size_t index = 0; index < fields.size(); ++index) joined += (index ? "\x1F" : "") + fields[index];
    return "gmail:" + SurfaceIdentityHash::stableHash(joined);
}

TEST(GmailSurfaceIdentityTest, NamesTheSurfaceByDOMThenAccessibilityThenGeometry) {
    const std::string url(replyURL);
    const auto fingerprint = [](const Candidate& candidate) {
        return GmailBrowserSurfaceLeasePolicy::surfaceFingerprint(candidate, GmailBrowserKind::chrome);
    };
    EXPECT_EQ(fingerprint(identified(" :r1 ", "a1", "b2", "c3")),
              hashOf({"dom", "chrome", "AXTextArea", url, ":r1", "a1", "b2", "c3"}));
    EXPECT_EQ(fingerprint(identified(" undefined ", "a1", "", "c3")),
              hashOf({"ax", "chrome", "AXTextArea", url, "a1", "", "c3"}));
    EXPECT_EQ(fingerprint(identified(" undefined ", " ", "", "")),
              hashOf({"coarseGeometryFallback", "chrome", "AXTextArea", url, "0,0,15", "10,5,6"}));
    auto noWindowFrame = identified("", "", "", "");
    noWindowFrame.windowFrame.reset();
    EXPECT_EQ(fingerprint(noWindowFrame),
              hashOf({"coarseGeometryFallback", "chrome", "AXTextArea", url, "", "10,5,6"}));
    EXPECT_EQ(GmailBrowserSurfaceLeasePolicy::surfaceFingerprint(identified(":r1", "a1", "b2", "c3"),
                                                                 GmailBrowserKind::safari),
              hashOf({"dom", "safari", "AXTextArea", url, ":r1", "a1", "b2", "c3"}));

    // The open compose window after "?compose=" is not part of the surface.
    EXPECT_EQ(fingerprint(identified(":r1", "a1", "b2", "c3", url + "?compose=new")),
              fingerprint(identified(":r1", "a1", "b2", "c3", url + "?compose=CllgC")));

    EXPECT_EQ(GmailSurfaceIdentity::composeFrameComponent({970, 500, 600, 10}), "10,5,6");
    EXPECT_EQ(GmailSurfaceIdentity::composeFrameComponent({1000, 520, 610, 10}), "10,5,6");
    EXPECT_EQ(GmailSurfaceIdentity::composeFrameComponent({-48, 0, 624, 10}), "-1,0,7");
    EXPECT_EQ(GmailSurfaceIdentity::windowFrameComponent(std::nullopt), "");
}

TEST(GmailSurfaceIdentityTest, SemanticIdentityNeedsARoleAGmailPageAndAnIdentity) {
    const auto identity = [](const Candidate& candidate) {
        return GmailBrowserSurfaceLeasePolicy::semanticIdentity(candidate, GmailBrowserKind::chrome);
    };
    const std::string url(replyURL);
    const auto dom = identity(identified(":r1", "a1", "b2", "c3", url + "?compose=new"));
    ASSERT_TRUE(dom);
    EXPECT_TRUE(dom->stableKey.is<GmailBrowserSurfaceSemanticIdentity::StableKey::Dom>());
    EXPECT_EQ(dom->pageURL, url);
    EXPECT_EQ(dom, identity(identified(":r1", "a1", "b2", "c3", url + "?compose=CllgC")));
    const auto ax = identity(identified("undefined", "a1", "b2", "c3"));
    ASSERT_TRUE(ax);
    EXPECT_TRUE(ax->stableKey.is<GmailBrowserSurfaceSemanticIdentity::StableKey::Ax>());
    EXPECT_NE(dom, ax);
    EXPECT_NE(identity(identified(":r1", "a1", "b2", "c3")),
              GmailBrowserSurfaceLeasePolicy::semanticIdentity(identified(":r1", "a1", "b2", "c3"),
                                                               GmailBrowserKind::safari));

    EXPECT_FALSE(identity(identified("", "", "", "")));
    EXPECT_FALSE(identity(identified(":r1", "a1", "b2", "c3", "https://calendar.example.com/")));
    auto roleless = identified(":r1", "a1", "b2", "c3");
    roleless.role = " ";
    EXPECT_FALSE(identity(roleless));
}

TEST_F(GmailFocusedEditableFinderTest, RetainedLeaseKeepsAdvancesOrDropsItsGeneration) {
    launch("chrome-inline-reply.json");
    using Lease = ValidatedAXSurfaceCandidateLease<GmailBrowserSurfaceSemanticIdentity, std::string>;
    const auto lease = Lease::make();
    const auto candidate = find();
    ASSERT_TRUE(candidate);
    const std::optional<std::string> pageURL(replyURL);
    const Lease::RenewCandidate<Candidate> renew = [&](const AXUIElement& body) {
        return GmailFocusedEditableFinder::candidateFromRetainedElement(body, optionalRoot(), pageURL, reader);
    };
    const Lease::SemanticIdentityOf<Candidate> identity = [](const Candidate& read) {
        return GmailBrowserSurfaceLeasePolicy::semanticIdentity(read, GmailBrowserKind::chrome);
    };
    std::string fingerprint = GmailBrowserSurfaceLeasePolicy::surfaceFingerprint(*candidate, GmailBrowserKind::chrome);
    const auto commit = [&] {
        return lease->validateAndCommit<Candidate>(*candidate, root(), reader, 0.02f, 0.05f, element("window"),
                                                   element("body"), renew, identity,
                                                   [&] { return std::optional<std::string>(fingerprint); });
    };
    ASSERT_TRUE(commit());
    EXPECT_EQ(lease->validationSnapshot(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));
    ASSERT_TRUE(commit());
    EXPECT_EQ(lease->validationSnapshot(), (SurfaceCandidateLeaseValidationSnapshot{1, 1}));
    fingerprint = "gmail:2";
    ASSERT_TRUE(commit());
    EXPECT_EQ(lease->validationSnapshot(), (SurfaceCandidateLeaseValidationSnapshot{2, 2}));

    // Gmail gave the body another DOM identifier: not the same body, and the lease goes.
    set("body", "AXDOMIdentifier", ax::Value::string(":r9"));
    EXPECT_FALSE(lease->candidate<Candidate>(root(), reader, 0.02f, 0.05f, renew, identity));
    EXPECT_EQ(lease->validationSnapshot(), (SurfaceCandidateLeaseValidationSnapshot{3, std::nullopt}));
}

}  // namespace
}  // namespace corvaline
