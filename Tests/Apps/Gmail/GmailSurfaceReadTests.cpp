#include "Tests/Apps/Gmail/GmailTestSupport.h"

#include "Apps/Gmail/Extraction/GmailBrowserSurfaceAdapter.h"
#include "SurfaceAdapters/Overlay/AppKitSuggestionFontResolver.h"
#include "SurfaceAdapters/Placement/SurfaceAdapterVisualTextStyleResolver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::GmailSurfaceTest;
using Evidence = GmailPriorMessageContextExtractor::Evidence;

constexpr const char* conversationURL = "https://mail.google.com/mail/u/0/#inbox/FMfcgzQXJWDsKmdp";

class GmailSurfaceReadTest : public GmailSurfaceTest {
protected:
    void start(std::string_view fixture = "chrome-conversation-reply.json") {
        launch(fixture);
        desktop.activate(processIdentifier);
    }
    std::optional<GmailLiveComposeRead> read(GmailBodyReadScope scope, std::optional<std::string> url = conversationURL,
                                             uint64_t revision = 7) {
        return adapter.liveComposeRead(optionalRoot(), url, revision, reader, scope);
    }
    // Moves the keyboard focus to the standalone compose window.
    void focusStandaloneWindow() {
        set("application", "AXFocusedWindow", ax::Value::element(element("standalone-window")));
        desktop.focus(processIdentifier, "standalone-body");
    }

    GmailBrowserSurfaceAdapter adapter{GmailBrowserKind::chrome};
};

TEST_F(GmailSurfaceReadTest, InlineReplyContractsCarryTheSubjectAndTheAnsweredMessage) {
    start();
    const auto first = read(GmailBodyReadScope::fullBody);
    ASSERT_TRUE(first);
    const auto contracts = GmailBrowserSurfaceAdapter::contracts(first->facts);
    ASSERT_TRUE(contracts);
    const auto& product = contracts->product;
    EXPECT_TRUE(product.surfaceID.starts_with("gmail:"));
    EXPECT_EQ(product.surfaceID, contracts->suggestionSurface.surfaceID);
    EXPECT_EQ(product.revisionId, 7u);
    EXPECT_EQ(product.subject, "Lunch on Friday");
    EXPECT_EQ(product.userDraft, "Sounds good");
    EXPECT_EQ(product.composerPresentation, GmailComposerPresentation::inlineResponse);
    EXPECT_EQ(product.composerOwnershipProof, GmailComposerOwnershipProof::response);
    EXPECT_EQ(product.responseModeProof, GmailResponseModeProof::unknown);
    const SurfaceContextContinuityProof conversation{"/mail/u/0/#inbox/FMfcgzQXJWDsKmdp"};
    EXPECT_EQ(product.priorMessageContextEvidence,
              Evidence::proven({ContextTextBlock{.text = "Are you free on Friday for lunch?\nLet me know.",
                                                 .speakerLabel = "Ada Lovelace",
                                                 .displayText = std::nullopt,
                                                 .proximityRank = 1}},
                               SurfaceContextReadProof{conversation}));
    EXPECT_EQ(product.surroundingContextObservationRevision, 1u);
    EXPECT_EQ(contracts->suggestionSurface.surroundingContextObservationRevision, 1u);
    EXPECT_EQ(first->facts.draftBoundaryProof, GmailDraftBoundaryProof::bodyValueEnd);
    EXPECT_EQ(first->facts.composerPresentationProof, "inlineResponseComposerClass");
    ASSERT_TRUE(contracts->suggestionSurface.readyPlacement());
    // The live contracts read answers the same product.
    EXPECT_EQ(adapter.surfaceProductContract(optionalRoot(), std::string(conversationURL), 7)->subject, "Lunch on Friday");
}

TEST_F(GmailSurfaceReadTest, TheLeaseKeepsTheBodyAndTheTrackerKeepsTheConversation) {
    start();
    ASSERT_TRUE(read(GmailBodyReadScope::fullBody));
    const auto afterFirst = adapter.retainedSurfaceCandidateLeaseSnapshot();
    EXPECT_EQ(afterFirst.lifecycleGeneration, 1u);
    ASSERT_TRUE(afterFirst.activeLeaseGeneration);

    // The same body again: the retained path, no search from the application's focus. The focused
    // window is read by the lease's three checks (before the renewal, before and after the read)
    // only: each renewal takes the window the check before it has just proven, and reads the
    // body's window again only for the window's title and frame.
    host->clearRequests();
    const auto second = read(GmailBodyReadScope::fullBody);
    ASSERT_TRUE(second);
    EXPECT_EQ(requests("application", "AXFocusedUIElement"), 0u);
    EXPECT_EQ(requests("application", "AXFocusedWindow"), 3u);
    EXPECT_EQ(requests("body", "AXWindow"), 5u);
    EXPECT_EQ(adapter.retainedSurfaceCandidateLeaseSnapshot(), afterFirst);
    EXPECT_EQ(second->facts.surroundingContextObservationRevision, 1u);

    // Another compose window: the lease is dropped and a new one made.
    focusStandaloneWindow();
    const auto standalone = read(GmailBodyReadScope::fullBody, std::string(conversationURL) + "?compose=new");
    ASSERT_TRUE(standalone);
    EXPECT_EQ(adapter.retainedSurfaceCandidateLeaseSnapshot().lifecycleGeneration, afterFirst.lifecycleGeneration + 2);
    EXPECT_GT(requests("application", "AXFocusedUIElement"), 0u);
    EXPECT_EQ(standalone->facts.composerPresentation, GmailComposerPresentation::standalone);
    EXPECT_EQ(standalone->facts.composerOwnershipProof, GmailComposerOwnershipProof::standaloneNewMessage);
    EXPECT_EQ(standalone->facts.subject, "Quarterly numbers");
    EXPECT_TRUE(standalone->facts.priorMessageContextEvidence.is<Evidence::ProvenEmpty>());
    EXPECT_NE(standalone->facts.surfaceID, second->facts.surfaceID);
    // Same conversation in its URL: the revision stays.
    EXPECT_EQ(standalone->facts.surroundingContextObservationRevision, 1u);

    // A page outside Gmail drops the lease and reads nothing.
    EXPECT_FALSE(read(GmailBodyReadScope::surfaceOnly, std::string("https://example.com/mail")));
    EXPECT_FALSE(adapter.retainedSurfaceCandidateLeaseSnapshot().activeLeaseGeneration);
    EXPECT_FALSE(read(GmailBodyReadScope::surfaceOnly, std::string("mail")));
}

TEST_F(GmailSurfaceReadTest, ANewConversationGetsTheNextRevision) {
    start();
    ASSERT_EQ(read(GmailBodyReadScope::fullBody)->facts.surroundingContextObservationRevision, 1u);
    const std::string other = "https://mail.google.com/mail/u/0/#inbox/KtbxLzGnSp";
    set("web-area", "AXURL", ax::Value::url(other));
    const auto next = read(GmailBodyReadScope::fullBody, other);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->facts.surroundingContextObservationRevision, 2u);
    // A bare host with a leading space is accepted once prefixed.
    EXPECT_TRUE(read(GmailBodyReadScope::surfaceOnly, std::string(" mail.google.com/mail/u/0/#inbox/KtbxLzGnSp")));
}

TEST_F(GmailSurfaceReadTest, SurfaceOnlyReadsAskNothingOfTheComposerOrTheAnsweredMessage) {
    start();
    ASSERT_TRUE(read(GmailBodyReadScope::surfaceOnly));
    const auto untouched = [&] {
        for (const auto* id : {"subject-heading", "message", "sender", "line-1", "response-control"}) {
            for (const auto* attribute : {"AXRole", "AXDOMClassList", "AXTitle", "AXValue", "AXChildren"}) {
                EXPECT_EQ(requests(id, attribute), 0u) << id << " " << attribute;
            }
        }
    };
    untouched();
    // The retained path makes no bounded search either: the page's groups are never walked.
    const auto pageReads = requests("page", "AXChildren");
    const auto read2 = read(GmailBodyReadScope::surfaceOnly);
    ASSERT_TRUE(read2);
    untouched();
    EXPECT_EQ(requests("page", "AXChildren"), pageReads);
    EXPECT_EQ(read2->facts.subject, "");
    EXPECT_EQ(read2->facts.rawBody, "");
    EXPECT_EQ(read2->facts.priorMessageContextEvidence,
              Evidence::notRead(SurfaceContextContinuityProof{"/mail/u/0/#inbox/FMfcgzQXJWDsKmdp"}));
    EXPECT_EQ(read2->facts.composerOwnershipProof, GmailComposerOwnershipProof::unknown);
    EXPECT_TRUE(GmailSuggestionSurfaceStateBuilder::build(read2->facts));
}

TEST_F(GmailSurfaceReadTest, NoSurfaceWithoutACollapsedCaretAtTheDraftsEnd) {
    start();
    ax::setAttributeValue(element("body"), "AXSelectedTextRange", ax::Value::range({4, 1}));
    EXPECT_FALSE(read(GmailBodyReadScope::fullBody));
    // Text after the caret, and no structure proving it is not the user's.
    ax::setAttributeValue(element("body"), "AXSelectedTextRange", ax::Value::range({6, 0}));
    const auto middle = read(GmailBodyReadScope::fullBody);
    ASSERT_TRUE(middle);
    EXPECT_FALSE(middle->facts.draftBoundaryProof);
    EXPECT_FALSE(GmailSuggestionSurfaceStateBuilder::build(middle->facts));
    EXPECT_FALSE(GmailBrowserSurfaceAdapter::contracts(middle->facts));
}

TEST_F(GmailSurfaceReadTest, ForwardControlAndAmbiguousComposersDegrade) {
    start();
    using Extractor = GmailComposerStructureExtractor;
    const auto composer = [&](GmailComposerPresentation presentation) {
        return Extractor::read(element("body"), element("web-area"), presentation, reader);
    };
    EXPECT_EQ(composer(GmailComposerPresentation::unknown),
              (Extractor::Read{.responseSubject = "Lunch on Friday", .ownershipProof = GmailComposerOwnershipProof::response}));
    set("response-control", "AXDOMClassList",
        ax::Value::list({ax::Value::string("J-JN-M-I"), ax::Value::string("J-J5-Ji"), ax::Value::string("Un"),
                         ax::Value::string("L3"), ax::Value::string("J-JN-M-I-JW")}));
    EXPECT_TRUE(composer(GmailComposerPresentation::unknown).hasForwardModeControl);
    const auto forward = read(GmailBodyReadScope::fullBody);
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->facts.responseModeProof, GmailResponseModeProof::forward);

    // A popup button missing one of the four classes is no response control.
    set("response-control", "AXDOMClassList",
        ax::Value::list({ax::Value::string("J-JN-M-I"), ax::Value::string("J-J5-Ji"), ax::Value::string("Un")}));
    EXPECT_FALSE(composer(GmailComposerPresentation::unknown).hasForwardModeControl);
    set("response-control", "AXDOMClassList",
        ax::Value::list({ax::Value::string("J-JN-M-I"), ax::Value::string("J-J5-Ji"), ax::Value::string("Un"),
                         ax::Value::string("L3")}));
    // A subject field next to the response control: ambiguous, nothing is claimed.
    set("recipients", "AXRole", ax::Value::string("AXTextField"));
    set("recipients", "AXDOMClassList", ax::Value::list({ax::Value::string("aoT")}));
    EXPECT_EQ(composer(GmailComposerPresentation::standalone), Extractor::Read{});
    EXPECT_EQ(composer(GmailComposerPresentation::inlineResponse),
              (Extractor::Read{.ownershipProof = GmailComposerOwnershipProof::response}));
}

TEST_F(GmailSurfaceReadTest, StandaloneWindowNeedsItsPresentationToOwnTheSubject) {
    start();
    using Extractor = GmailComposerStructureExtractor;
    const auto unknown =
        Extractor::read(element("standalone-body"), element("standalone-web-area"), GmailComposerPresentation::unknown, reader);
    EXPECT_EQ(unknown.ownershipProof, GmailComposerOwnershipProof::unknown);
    EXPECT_EQ(unknown.subject(GmailComposerOwnershipProof::unknown), "Quarterly numbers");
    EXPECT_EQ(unknown.subject(GmailComposerOwnershipProof::response), "");
    // Reaching the web area without the composer's container proves nothing.
    host->modifyElement(processIdentifier, "standalone-container",
                        [](ax::SimulatedElement& container) { container.attributes.erase("AXDOMClassList"); });
    EXPECT_EQ(Extractor::read(element("standalone-body"), element("standalone-web-area"),
                              GmailComposerPresentation::standalone, reader),
              Extractor::Read{});
}

TEST(GmailPriorMessageContextTest, ContinuityProofNamesOneConversation) {
    const auto proof = GmailPriorMessageContextExtractor::conversationContinuityProof;
    EXPECT_EQ(proof("https://mail.google.com/mail/u/0/#inbox"), std::nullopt);
    EXPECT_EQ(proof(" https://mail.google.com/mail/u/0/#inbox/FMfcg?compose=new "),
              SurfaceContextContinuityProof{"/mail/u/0/#inbox/FMfcg"});
    EXPECT_EQ(proof("https://mail.google.com/mail/u/0/#label//Work/FMfcg?x=1"),
              SurfaceContextContinuityProof{"/mail/u/0/#label/Work/FMfcg"});
    EXPECT_EQ(proof("https://mail.google.com/mail/u/0/"), std::nullopt);
    EXPECT_EQ(proof("https://example.com/mail/u/0/#inbox/FMfcg"), std::nullopt);
}

TEST(GmailPriorMessageContextTest, ReconstructsLinesFromFragmentGeometry) {
    using Fragment = GmailPriorMessageContextExtractor::BodyTextFragment;
    const auto rebuilt = [](std::vector<Fragment> fragments) {
        return GmailPriorMessageContextExtractor::mechanicallyReconstructedBody(fragments);
    };
    const SuggestionRect first{100, 200, 50, 16};
    EXPECT_EQ(rebuilt({{"ab", first}, {"cd", SuggestionRect{151, 200, 20, 16}}}), "abcd");
    EXPECT_EQ(rebuilt({{"ab", first}, {"cd", SuggestionRect{160, 200, 20, 16}}}), "ab cd");
    EXPECT_EQ(rebuilt({{"ab ", first}, {"cd", SuggestionRect{160, 200, 20, 16}}}), "ab cd");
    // Overlapping by less than 55 % of the smaller height: a new line.
    EXPECT_EQ(rebuilt({{"ab", first}, {"cd", SuggestionRect{160, 208, 20, 16}}}), "ab\ncd");
    EXPECT_EQ(rebuilt({{"ab", first}, {"cd", std::nullopt}}), "ab\ncd");
    EXPECT_EQ(rebuilt({}), "");
}

// Fragments apart on one line are joined by a space unless the seam already is white space,
// tested as characters: a space of several bytes is one.
TEST(GmailPriorMessageContextTest, SeamWhiteSpaceIsTestedAsCharacters) {
    using Fragment = GmailPriorMessageContextExtractor::BodyTextFragment;
    const SuggestionRect left{100, 200, 50, 16};
    const SuggestionRect right{160, 200, 20, 16};
    const auto rebuilt = [&](std::string first, std::string second) {
        return GmailPriorMessageContextExtractor::mechanicallyReconstructedBody(
            {Fragment{std::move(first), left}, Fragment{std::move(second), right}});
    };
    struct Case {
        const char* label;
        std::string seam;
        bool isWhiteSpace;
    };
    const Case cases[] = {
        {"space", " ", true},
        {"tab", "\t", true},
        {"no-break space", "\u00A0", true},
        {"thin space", "\u2009", true},
        {"ideographic space", "\u3000", true},
        {"line separator", "\u2028", true},
        {"accented letter", "\u00E9", false},
        {"ideograph", "\u4E2D", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string joined = c.isWhiteSpace ? "" : " ";
        EXPECT_EQ(rebuilt("ab" + c.seam, "cd"), "ab" + c.seam + joined + "cd");
        EXPECT_EQ(rebuilt("ab", c.seam + "cd"), "ab" + joined + c.seam + "cd");
    }
}

TEST(GmailSurroundingContextTrackerTest, RevisionsFollowTheProof) {
    GmailSurroundingContextObservationRevisionTracker tracker;
    const SurfaceContextContinuityProof a{"/mail/u/0/#inbox/a"};
    const SurfaceContextContinuityProof b{"/mail/u/0/#inbox/b"};
    EXPECT_EQ(tracker.revision(std::nullopt), std::nullopt);
    EXPECT_EQ(tracker.revision(a), 1u);
    EXPECT_EQ(tracker.revision(a), 1u);
    EXPECT_EQ(tracker.revision(std::nullopt), std::nullopt);
    EXPECT_EQ(tracker.revision(b), 2u);
    EXPECT_EQ(tracker.revision(a), 3u);
}

GmailComposeFacts factsWith(std::string surfaceID, std::string draft, int64_t location,
                            std::optional<GmailDraftBoundaryProof> proof = GmailDraftBoundaryProof::bodyValueEnd) {
    GmailComposeFacts facts;
    facts.surfaceID = std::move(surfaceID);
    facts.revisionId = 4;
    facts.surroundingContextObservationRevision = 2;
    facts.userDraft = std::move(draft);
    facts.selectedRange = {location, 0};
    facts.draftBoundaryProof = proof;
    return facts;
}

TEST(GmailSuggestionSurfaceStateBuilderTest, GatesOnIdentifierProofAndCaret) {
    EXPECT_TRUE(GmailSuggestionSurfaceStateBuilder::build(factsWith("gmail:1", "Hi", 2)));
    EXPECT_TRUE(GmailSuggestionSurfaceStateBuilder::build(factsWith("gmail:1", "🙂", 2)));
    EXPECT_FALSE(GmailSuggestionSurfaceStateBuilder::build(factsWith("gmail:1", "🙂", 1)));
    EXPECT_FALSE(GmailSuggestionSurfaceStateBuilder::build(factsWith("   ", "Hi", 2)));
    EXPECT_FALSE(GmailSuggestionSurfaceStateBuilder::build(factsWith("gmail:1", "Hi", 2, std::nullopt)));
    const auto state = *GmailSuggestionSurfaceStateBuilder::build(factsWith(" gmail:1 ", "Hi", 2));
    EXPECT_EQ(state.surfaceID, "gmail:1");
    EXPECT_EQ(state.surroundingContextObservationRevision, 2u);
    EXPECT_TRUE(state.canInject);
    EXPECT_FALSE(state.readyPlacement());
    EXPECT_EQ(fromRawValue<GmailDraftBoundaryProof>("bodyEnd"), std::nullopt);
    EXPECT_EQ(fromRawValue<GmailDraftBoundaryProof>("bodyValueEnd"), GmailDraftBoundaryProof::bodyValueEnd);
    EXPECT_EQ(GmailComposerPresentationResolver::resolve({"Am", "aiL", "Al", "editable", "LW-avf"}),
              (GmailComposerPresentationResolver::Resolution{GmailComposerPresentation::unknown,
                                                             "composerClassProofMissing"}));
}

}  // namespace
}  // namespace corvaline

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

class GmailSafariPriorMessageTest : public GmailSurfaceTest {
protected:
    // A Safari conversation: the message's text lies between its "aHl" child and the first
    // boundary child, and the reply's composer sits inside the message.
    void launchConversation(const std::string& startClass) {
        launchJSON(R"({"application": {"processIdentifier": 6140, "bundleIdentifier": "com.apple.Safari", "name": "Safari"},
          "root": {"id": "application", "attributes": {"AXRole": "AXApplication"},
            "children": [{"id": "web-area", "attributes": {"AXRole": "AXWebArea"},
              "children": [{"id": "message", "attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["h7", "ie", "j23lnd"]},
                "children": [
                  {"id": "header", "attributes": {"AXRole": "AXGroup"}, "children": [
                    {"id": "sender", "attributes": {"AXRole": "AXHeading", "AXDOMClassList": ["iw", "gFxsud"], "AXValue": "Ada Lovelace"}}]},
                  {"id": "start", "attributes": {"AXRole": "AXGroup", "AXDOMClassList": [")" +
                   startClass + R"("]}},
                  {"id": "p1", "attributes": {"AXRole": "AXGroup"}, "children": [
                    {"id": "p1-text", "attributes": {"AXRole": "AXStaticText", "AXValue": "Hello Grace"}}]},
                  {"id": "p2", "attributes": {"AXRole": "AXStaticText", "AXValue": "See you at noon"}},
                  {"id": "end", "attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["adL"]}},
                  {"id": "composer", "attributes": {"AXRole": "AXGroup", "AXDOMClassList": ["aoI"]}, "children": [
                    {"id": "body", "attributes": {"AXRole": "AXTextArea"}}]}]}]}]}})");
    }
    GmailPriorMessageContextExtractor::Read extract() {
        const std::optional<GmailComposeStructureExtractor::ChromeDirectChildrenRead> noChildren;
        const GmailFocusedEditableFinder::FocusedEditableCandidate candidate{
            .element = element("body"),
            .webArea = element("web-area"),
            .pageURL = "https://mail.google.com/mail/u/0/#inbox/FMfcg",
            .frame = SuggestionRect{0, 0, 100, 100}};
        return GmailPriorMessageContextExtractor::extract(candidate, GmailBrowserKind::safari,
                                                          GmailComposerOwnershipProof::response,
                                                          GmailResponseModeProof::unknown, noChildren, reader);
    }
};

TEST_F(GmailSafariPriorMessageTest, ReadsTheMessageBetweenItsBoundaries) {
    launchConversation("aHl");
    const SurfaceContextReadProof proof{SurfaceContextContinuityProof{"/mail/u/0/#inbox/FMfcg"}};
    EXPECT_EQ(extract().evidence,
              Evidence::proven({ContextTextBlock{.text = "Hello Grace\nSee you at noon",
                                                 .speakerLabel = "Ada Lovelace",
                                                 .displayText = std::nullopt,
                                                 .proximityRank = 1}},
                               proof));
    desktop.reset();
    launchConversation("other");
    EXPECT_EQ(extract().evidence,
              Evidence::unavailable(SurfaceContextUnavailability{.reason = SurfaceContextUnavailableReason::unsupportedStructure,
                                                                 .continuityProof = proof.continuityProof}));
}

}  // namespace
}  // namespace corvaline

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

TEST_F(GmailSurfaceReadTest, AChromeForwardReadsTheQuotedTextInsideTheBody) {
    start("chrome-inline-reply.json");
    const auto contracts = adapter.surfaceContracts(optionalRoot(), std::optional<std::string>("https://mail.google.com/mail/u/0/#inbox/FMfcgzQXJ"),
                                                    3, reader);
    ASSERT_TRUE(contracts);
    EXPECT_EQ(contracts->product.userDraft, "Thanks for the notes\n");
    EXPECT_EQ(contracts->product.responseModeProof, GmailResponseModeProof::forward);
    EXPECT_EQ(contracts->product.composerOwnershipProof, GmailComposerOwnershipProof::response);
    // No message container on the page: the text under the attribution is the answered message.
    const auto* proven = contracts->product.priorMessageContextEvidence.as<Evidence::Proven>();
    ASSERT_TRUE(proven);
    ASSERT_EQ(proven->value.size(), 1u);
    EXPECT_EQ(proven->value[0].text, "On Mon, Ada wrote:");
    EXPECT_EQ(proven->value[0].speakerLabel, std::nullopt);
    // The reader-generic read leaves the lease alone.
    EXPECT_EQ(adapter.retainedSurfaceCandidateLeaseSnapshot().lifecycleGeneration, 0u);
}

}  // namespace
}  // namespace corvaline
