#include "Tests/Apps/OpenAIDesktop/OpenAIDesktopTestSupport.h"

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::simulatedElement;
using Disposition = OpenAIDesktopRouteAcquisitionDisposition;
using Reason = OpenAIDesktopTransientRouteUnavailabilityReason;
using Route = OpenAIDesktopSurfaceRoute;
using Variant = OpenAIDesktopRouteProofVariant;

class OpenAIDesktopSurfaceRouterTest : public testing::OpenAIDesktopTreeTest {
public:
    // The Codex thread with the focus on `owner` alone: no element names the focus, so
    // only the unique focused descendant of the window can find it.
    void focusOnlyThrough(std::string_view owner) {
        remove("application", "AXFocusedUIElement");
        setBool("composer", "AXFocused", false);
        setBool(owner, "AXFocused", true);
    }
};

struct RouteCase {
    std::string name;
    std::string fixture;
    std::function<void(OpenAIDesktopSurfaceRouterTest&)> edit;
    Route route;
    Disposition disposition;
    std::optional<Variant> variant = std::nullopt;
    std::string chatBoundary = "";
    std::string codexBoundary = "";
};

// The decision table of the route, over the fixtures and small edits of them.
TEST_F(OpenAIDesktopSurfaceRouterTest, RoutesEachComposerByItsAncestry) {
    using T = OpenAIDesktopSurfaceRouterTest;
    const auto ambiguous = Disposition::transientlyUnavailable(Reason::composerRouteProofAmbiguous);
    const auto missing = Disposition::transientlyUnavailable(Reason::composerRouteAncestryMissing);
    const auto available = Disposition::available();
    const auto unsupported = Disposition::definitivelyUnsupported();
    const std::vector<RouteCase> cases = {
        {"chat form: the nearest boundary, a region, wins", "chatgpt-composer.json", [](T&) {}, Route::chatGPT,
         available, Variant::chatComposerFormLandmarkRegion, "region"},
        {"chat form under a dialog", "chatgpt-composer.json", [](T& t) { t.setString("region", "AXSubrole", ""); },
         Route::chatGPT, available, Variant::chatComposerFormApplicationDialog, "dialog"},
        {"chat form under the main landmark only", "chatgpt-composer.json",
         [](T& t) {
             t.setString("region", "AXSubrole", "");
             t.setString("dialog", "AXSubrole", "");
         },
         Route::chatGPT, available, Variant::chatComposerFormLandmarkMain, "main"},
        {"chat form without any boundary", "chatgpt-composer.json",
         [](T& t) {
             t.setString("region", "AXSubrole", "");
             t.setString("dialog", "AXSubrole", "");
             t.remove("main", "AXSubrole");
         },
         Route::unsupported, missing},
        {"chat form below a thread container", "chatgpt-composer.json",
         [](T& t) { t.setClasses("dialog", {"thread-scroll-container"}); }, Route::unsupported, ambiguous},
        {"Codex composer beside a two-child thread container", "codex-thread.json", [](T&) {}, Route::codex,
         available, Variant::codexThreadContainerLandmarkMain, "", "main"},
        {"class list read as one string", "codex-thread.json",
         [](T& t) { t.setString("thread", "AXDOMClassList", "flex  thread-scroll-container"); }, Route::codex,
         available, Variant::codexThreadContainerLandmarkMain, "", "main"},
        {"class names compare case-sensitively", "codex-thread.json",
         [](T& t) { t.setClasses("thread", {"Thread-Scroll-Container"}); }, Route::unsupported, missing},
        {"thread container with three children", "codex-thread.json",
         [](T& t) { t.add("thread", simulatedElement("spacer", {{"AXRole", "AXGroup"}})); }, Route::unsupported,
         missing},
        {"two proven thread containers", "codex-thread.json",
         [](T& t) { t.setClasses("composerArea", {"thread-scroll-container"}); }, Route::unsupported, ambiguous},
        {"a thread container and a legacy boundary", "codex-thread.json",
         [](T& t) { t.setString("composerArea", "AXSubrole", "AXLandmarkRegion"); }, Route::unsupported, ambiguous},
        {"main landmark as the 40th ancestor", "codex-thread.json",
         [](T& t) {
             t.setString("composer", "AXRole", "AXGroup");
             t.addComposer(t.addChain("composerArea", 37), "deepComposer");
             t.setElement("application", "AXFocusedUIElement", "deepComposer");
         },
         Route::codex, available, Variant::codexThreadContainerLandmarkMain, "", "main"},
        {"main landmark as the 41st ancestor", "codex-thread.json",
         [](T& t) {
             t.setString("composer", "AXRole", "AXGroup");
             t.addComposer(t.addChain("composerArea", 38), "deepComposer");
             t.setElement("application", "AXFocusedUIElement", "deepComposer");
         },
         Route::unsupported, missing},
        {"main landmark 41 ancestors away", "codex-thread.json",
         [](T& t) {
             t.setString("composer", "AXRole", "AXGroup");
             t.addComposer(t.addChain("composerArea", 41), "deepComposer");
             t.setElement("application", "AXFocusedUIElement", "deepComposer");
         },
         Route::unsupported, missing},
        {"focus found only as the window's unique focused descendant", "codex-thread.json",
         [](T& t) { t.focusOnlyThrough("main"); }, Route::codex, available, Variant::codexThreadContainerLandmarkMain,
         "", "main"},
        {"the only composer in the thread container's first child", "codex-thread.json",
         [](T& t) {
             t.setString("composer", "AXRole", "AXGroup");
             t.addComposer("transcript", "transcriptComposer");
             t.focusOnlyThrough("main");
         },
         Route::unsupported, unsupported},
        {"a node with 200 children is walked whole", "codex-thread.json",
         [](T& t) {
             t.focusOnlyThrough("main");
             for (int child = 0; child < 198; ++child) {
                 t.add("composerArea", simulatedElement("", {{"AXRole", "AXStaticText"}}));
             }
         },
         Route::codex, available, Variant::codexThreadContainerLandmarkMain, "", "main"},
        {"a node with 201 children leaves the walk incomplete", "codex-thread.json",
         [](T& t) {
             t.focusOnlyThrough("main");
             for (int child = 0; child < 199; ++child) {
                 t.add("composerArea", simulatedElement("", {{"AXRole", "AXStaticText"}}));
             }
         },
         Route::unsupported, unsupported},
        {"new-task home", "codex-new-task.json", [](T&) {}, Route::codex, available,
         Variant::codexNewTaskHomeLandmarkMain, "", "main"},
        {"new-task home prompt with a trailing space", "codex-new-task.json",
         [](T& t) { t.setString("prompt", "AXValue", "What should we build in "); }, Route::codex, available,
         Variant::codexNewTaskHomeLandmarkMain, "", "main"},
        {"new-task home prompt with a question mark", "codex-new-task.json",
         [](T& t) { t.setString("prompt", "AXValue", "What should we build in?"); }, Route::unsupported, missing},
        {"new-task home without its container class", "codex-new-task.json",
         [](T& t) { t.setClasses("main", {"flex"}); }, Route::unsupported, missing},
        {"new-task home whose picker is no pop-up button", "codex-new-task.json",
         [](T& t) { t.setString("project", "AXRole", "AXButton"); }, Route::unsupported, missing},
        {"a comment editor", "codex-comment-editor.json", [](T&) {}, Route::codex, available,
         Variant::codexResponseAnnotationLandmarkMain, "", "main"},
        {"a text area whose enabled state cannot be read qualifies", "codex-thread.json",
         [](T& t) { t.failReads("composer", "AXEnabled"); }, Route::codex, available,
         Variant::codexThreadContainerLandmarkMain, "", "main"},
        {"a disabled text area does not", "codex-thread.json",
         [](T& t) { t.setBool("composer", "AXEnabled", false); }, Route::unsupported, unsupported},
        {"nor one whose value settability cannot be read", "codex-thread.json",
         [](T& t) { t.failReads("composer", "AXValue"); }, Route::unsupported, unsupported},
    };
    for (const auto& routeCase : cases) {
        SCOPED_TRACE(routeCase.name);
        host = ax::SimulatedAccessibilityHost::make();
        ax::SimulatedAccessibilityHost::install(host);
        load(routeCase.fixture);
        routeCase.edit(*this);

        const auto resolution = resolve();
        EXPECT_EQ(name(resolution.route), name(routeCase.route));
        EXPECT_EQ(name(resolution.routeAcquisitionDisposition), name(routeCase.disposition));
        EXPECT_EQ(resolution.routeProofVariant, routeCase.variant);
        EXPECT_TRUE(is(resolution.chatTranscriptBoundary, routeCase.chatBoundary));
        EXPECT_TRUE(is(resolution.codexTranscriptBoundary, routeCase.codexBoundary));
        EXPECT_EQ(OpenAIDesktopSurfaceRouter::route(root(), reader), routeCase.route);
    }
}

TEST_F(OpenAIDesktopSurfaceRouterTest, NamesTheFocusedEditableItsOwnerAndTheProof) {
    load("codex-thread.json");
    const auto direct = resolve();
    EXPECT_EQ(direct.writingTarget, OpenAIDesktopWritingTarget::taskComposer);
    EXPECT_TRUE(is(direct.focusedEditable, "composer"));
    EXPECT_TRUE(is(direct.focusOwner, "composer"));
    EXPECT_EQ(direct.focusOwnerProof, OpenAIDesktopFocusOwnerProof::focusedUIElement);
    EXPECT_EQ(direct.responseAnnotationIdentity, std::nullopt);

    // Named by the window alone, and found on the focus path from the owner.
    remove("application", "AXFocusedUIElement");
    setElement("window", "AXFocusedUIElement", "composerArea");
    setElement("composerArea", "AXFocusedUIElement", "composer");
    const auto throughWindow = resolve();
    EXPECT_TRUE(is(throughWindow.focusedEditable, "composer"));
    EXPECT_TRUE(is(throughWindow.focusOwner, "composerArea"));
    EXPECT_EQ(throughWindow.focusOwnerProof, OpenAIDesktopFocusOwnerProof::focusedUIElement);

    remove("window", "AXFocusedUIElement");
    setBool("composer", "AXFocused", false);
    setBool("thread", "AXFocused", true);
    const auto descendant = resolve();
    EXPECT_EQ(descendant.route, Route::codex);
    EXPECT_TRUE(is(descendant.focusedEditable, "composer"));
    EXPECT_TRUE(is(descendant.focusOwner, "thread"));
    EXPECT_EQ(descendant.focusOwnerProof, OpenAIDesktopFocusOwnerProof::uniqueFocusedDescendant);

    // A composer whose ancestry proves nothing is still named.
    setString("main", "AXSubrole", "");
    const auto unproven = resolve();
    EXPECT_EQ(unproven.route, Route::unsupported);
    EXPECT_TRUE(is(unproven.focusedEditable, "composer"));
    EXPECT_EQ(unproven.writingTarget, OpenAIDesktopWritingTarget::taskComposer);
}

TEST_F(OpenAIDesktopSurfaceRouterTest, FocusSearchTellsAMissingFocusFromOneElsewhere) {
    const auto transient = [](Reason reason) { return name(Disposition::transientlyUnavailable(reason)); };
    const auto expectOnly = [](const OpenAIDesktopSurfaceResolution& resolution, std::string disposition) {
        EXPECT_EQ(resolution.route, Route::unsupported);
        EXPECT_EQ(name(resolution.routeAcquisitionDisposition), disposition);
        EXPECT_EQ(resolution.focusedEditable, std::nullopt);
        EXPECT_EQ(resolution.focusOwner, std::nullopt);
        EXPECT_EQ(resolution.routeProofVariant, std::nullopt);
    };
    load("codex-thread.json");
    expectOnly(OpenAIDesktopSurfaceRouter::resolution(std::nullopt, reader), transient(Reason::applicationRootMissing));

    remove("application", "AXFocusedWindow");
    expectOnly(resolve(), transient(Reason::focusedWindowMissing));
    setElement("application", "AXFocusedWindow", "window");

    // No focus anywhere: the app has not settled its focus yet.
    remove("application", "AXFocusedUIElement");
    setBool("composer", "AXFocused", false);
    expectOnly(resolve(), transient(Reason::focusedOwnerMissing));
    // The same tree with a focused element that is no composer.
    setElement("application", "AXFocusedUIElement", "submit");
    expectOnly(resolve(), "definitivelyUnsupported");

    // Two focused descendants: no owner.
    remove("application", "AXFocusedUIElement");
    setBool("composer", "AXFocused", true);
    setBool("transcript", "AXFocused", true);
    expectOnly(resolve(), transient(Reason::focusedOwnerMissing));
    setElement("window", "AXFocusedUIElement", "submit");
    expectOnly(resolve(), "definitivelyUnsupported");
}

// A reader that cancels the calling task at its n-th read of one attribute.
class CancellingReader final : public AXReading<AXUIElement> {
public:
    CancellingReader(std::string attribute, int readsBeforeCancel, std::function<void()> cancel)
        : attribute_(std::move(attribute)), remaining_(readsBeforeCancel), cancel_(std::move(cancel)) {}

    std::optional<std::vector<AXUIElement>> children(const AXUIElement& e, float t) const override {
        return live_.children(e, t);
    }
    AXChildrenReadResult<AXUIElement> childrenResult(const AXUIElement& e, float t) const override {
        count("AXChildren");
        return live_.childrenResult(e, t);
    }
    std::optional<AXUIElement> elementAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        count(a);
        return live_.elementAttribute(a, e, t);
    }
    std::optional<std::string> stringAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        count(a);
        return live_.stringAttribute(a, e, t);
    }
    std::optional<std::vector<std::string>> stringListAttribute(std::string_view a, const AXUIElement& e,
                                                                float t) const override {
        count(a);
        return live_.stringListAttribute(a, e, t);
    }
    std::optional<bool> boolAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        count(a);
        return live_.boolAttribute(a, e, t);
    }
    std::optional<bool> isAttributeSettable(std::string_view a, const AXUIElement& e, float t) const override {
        return live_.isAttributeSettable(a, e, t);
    }
    bool elementsEqual(const AXUIElement& a, const AXUIElement& b) const override { return live_.elementsEqual(a, b); }
    std::optional<ax::Rect> frame(const AXUIElement& e, float t) const override { return live_.frame(e, t); }
    std::optional<ax::Range> textRangeAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        return live_.textRangeAttribute(a, e, t);
    }
    std::optional<ax::Rect> selectedTextMarkerRangeBounds(const AXUIElement& e, float t) const override {
        return live_.selectedTextMarkerRangeBounds(e, t);
    }
    std::optional<ax::Rect> boundsForTextRange(ax::Range r, const AXUIElement& e, float t) const override {
        return live_.boundsForTextRange(r, e, t);
    }
    std::optional<ax::AttributedString> attributedString(ax::Range r, const AXUIElement& e, float t) const override {
        return live_.attributedString(r, e, t);
    }
    std::optional<ax::Dictionary> fontDictionary(const AXUIElement& e, float t) const override {
        return live_.fontDictionary(e, t);
    }

private:
    void count(std::string_view attribute) const {
        if (attribute == attribute_ && --remaining_ == 0) {
            cancel_();
        }
    }

    LiveAXReader live_;
    std::string attribute_;
    mutable int remaining_;
    std::function<void()> cancel_;
};

TEST_F(OpenAIDesktopSurfaceRouterTest, StopsAtTheCallingTasksCancellation) {
    load("codex-thread.json");
    TestExecutor executor;
    using Resolution = OpenAIDesktopSurfaceResolution;

    auto cancelledBeforeStart = Task<Resolution>::start([this]() -> Async<Resolution> { co_return resolve(); });
    cancelledBeforeStart.cancel();
    host->clearRequests();
    executor.runUntilIdle();
    EXPECT_EQ(name(cancelledBeforeStart.result().routeAcquisitionDisposition),
              "transientlyUnavailable:focusedOwnerMissing");
    EXPECT_TRUE(host->requests().empty());

    // Cancelled by the first read of the ancestry walk: the ancestry is empty, and the
    // walk stops there.
    std::optional<Task<Resolution>> duringAncestry;
    const CancellingReader cancelling("AXParent", 1, [&duringAncestry] { duringAncestry->cancel(); });
    duringAncestry = Task<Resolution>::start([this, &cancelling]() -> Async<Resolution> {
        co_return OpenAIDesktopSurfaceRouter::resolution(root(), cancelling);
    });
    host->clearRequests();
    executor.runUntilIdle();
    const auto resolution = duringAncestry->result();
    EXPECT_EQ(name(resolution.routeAcquisitionDisposition), "transientlyUnavailable:composerRouteAncestryMissing");
    EXPECT_TRUE(is(resolution.focusedEditable, "composer"));
    EXPECT_EQ(host->requestCount("AXParent"), 1u);
    EXPECT_EQ(host->requestCount("AXSubrole"), 1u);

    // Cancelled inside the comment editor's proof: the search proves nothing at all,
    // rather than a focus that is elsewhere.
    host = ax::SimulatedAccessibilityHost::make();
    ax::SimulatedAccessibilityHost::install(host);
    load("codex-comment-editor.json");
    std::optional<Task<Resolution>> duringProof;
    const CancellingReader cancellingProof("AXSubrole", 1, [&duringProof] { duringProof->cancel(); });
    duringProof = Task<Resolution>::start([this, &cancellingProof]() -> Async<Resolution> {
        co_return OpenAIDesktopSurfaceRouter::resolution(root(), cancellingProof);
    });
    executor.runUntilIdle();
    EXPECT_EQ(name(duringProof->result().routeAcquisitionDisposition), "transientlyUnavailable:focusedOwnerMissing");
    EXPECT_EQ(host->requestCount("AXSubrole"), 1u);
    EXPECT_EQ(host->requestCount("AXFocused"), 1u);  // the editor's own, before the walks

    // Outside any task nothing is cancelled.
    EXPECT_EQ(resolve().route, Route::codex);
}

TEST_F(OpenAIDesktopSurfaceRouterTest, AnswersForAKnownEditableAndItsOwner) {
    load("chatgpt-composer.json");
    const auto composer = element("composer");
    EXPECT_EQ(OpenAIDesktopSurfaceRouter::routeForFocusedEditable(composer, reader), Route::chatGPT);
    EXPECT_EQ(OpenAIDesktopSurfaceRouter::routeForFocusedEditable(element("send"), reader), Route::unsupported);
    EXPECT_TRUE(is(OpenAIDesktopSurfaceRouter::focusedChatTranscriptBoundary(composer, reader), "region"));
    EXPECT_TRUE(is(OpenAIDesktopSurfaceRouter::uniqueComposer(element("dialog"), reader), "composer"));
    EXPECT_TRUE(is(OpenAIDesktopSurfaceRouter::uniqueComposer(element("conversation"), reader), ""));

    const auto application = root();
    const auto window = element("window");
    using Proof = OpenAIDesktopFocusOwnerProof;
    EXPECT_TRUE(OpenAIDesktopSurfaceRouter::focusOwnerIsCurrent(composer, Proof::focusedUIElement, application, window,
                                                                reader));
    // The unique focused descendant must also be what the focused elements name.
    EXPECT_TRUE(OpenAIDesktopSurfaceRouter::focusOwnerIsCurrent(composer, Proof::uniqueFocusedDescendant, application,
                                                                window, reader));
    setElement("window", "AXFocusedUIElement", "send");
    EXPECT_FALSE(OpenAIDesktopSurfaceRouter::focusOwnerIsCurrent(composer, Proof::uniqueFocusedDescendant, application,
                                                                 window, reader));
    // The application's answer decides the other proof before the window's.
    EXPECT_TRUE(OpenAIDesktopSurfaceRouter::focusOwnerIsCurrent(composer, Proof::focusedUIElement, application, window,
                                                                reader));
    remove("application", "AXFocusedUIElement");
    remove("window", "AXFocusedUIElement");
    EXPECT_FALSE(OpenAIDesktopSurfaceRouter::focusOwnerIsCurrent(composer, Proof::focusedUIElement, application, window,
                                                                 reader));
}

TEST(OpenAIDesktopRouteNames, RawValuesAreTheCaseNames) {
    EXPECT_EQ(openAIDesktopSurfaceRoute("chatGPT"), OpenAIDesktopSurfaceRoute::chatGPT);
    EXPECT_EQ(openAIDesktopSurfaceRoute("ChatGPT"), std::nullopt);
    EXPECT_EQ(openAIDesktopTransientRouteUnavailabilityReason("accessibilityBridgeUnavailable"),
              Reason::accessibilityBridgeUnavailable);
    EXPECT_EQ(openAIDesktopRouteProofVariant("codexNewTaskHomeLandmarkMain"), Variant::codexNewTaskHomeLandmarkMain);
    EXPECT_EQ(openAIDesktopRouteProofVariant("codex"), std::nullopt);
    EXPECT_EQ(name(OpenAIDesktopFocusOwnerProof::uniqueFocusedDescendant), "uniqueFocusedDescendant");
    EXPECT_EQ(name(OpenAIDesktopWritingTarget::responseAnnotationComment), "responseAnnotationComment");
}

}  // namespace
}  // namespace corvaline
