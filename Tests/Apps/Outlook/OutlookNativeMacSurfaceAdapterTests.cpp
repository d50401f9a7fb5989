#include "Tests/Apps/Outlook/OutlookTestSupport.h"

#include "Apps/Outlook/Extraction/OutlookPlacementExtractor.h"
#include "Apps/Outlook/Output/OutlookNativeMacOutputExecutor.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "SurfaceAdapters/Candidates/SurfaceIdentityHash.h"
#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using Outcome = OutlookPlacementExtraction::Outcome;
using Blocks = std::vector<ContextTextBlock>;

const std::string quotedMessage = "From: Ada\nSent: Monday\nShall we meet\nfor lunch?";

std::string continuityIdentity(std::string_view ownership, std::string_view subject, std::string_view blocks) {
    return "outlook-compose:" +
           SurfaceIdentityHash::stableHash(std::string(ownership) + '\x1F' + std::string(subject) + '\x1F' +
                                           std::string(blocks));
}

SurfaceContextReadProof proofOf(std::string identity) {
    return SurfaceContextReadProof{.continuityProof = SurfaceContextContinuityProof{.opaqueIdentity = std::move(identity)}};
}

class OutlookNativeMacSurfaceAdapterTest : public testing::OutlookSurfaceTest {
protected:
    OutlookFocusedEditableFinder::FocusedEditableCandidate candidate() const {
        return *OutlookFocusedEditableFinder::find(optionalRoot(), reader);
    }
    void setMarker(std::optional<ax::Rect> bounds) {
        host->modifyElement(processIdentifier, "body", [&](ax::SimulatedElement& body) {
            if (!bounds) {
                body.parameterized.erase("AXBoundsForTextMarkerRange");
                return;
            }
            body.parameterized["AXBoundsForTextMarkerRange"] = {
                ax::SimulatedParameterizedAnswer{.parameter = std::nullopt, .answer = ax::Answer::of(ax::Value::rect(*bounds))}};
        });
    }
    void failRange() { host->setFault(processIdentifier, "body", "AXBoundsForRange", ax::SimulatedFault{.error = ax::cannotComplete}); }
    void setSubject(std::string text) { ASSERT_EQ(ax::setAttributeValue(element("subject"), "AXValue", ax::Value::string(std::move(text))), ax::success); }
    std::optional<SurfaceContracts<OutlookSurfaceProductContract>> contracts(uint64_t revision = 9) const {
        return adapter.surfaceContracts(optionalRoot(), revision, reader);
    }
};

TEST_F(OutlookNativeMacSurfaceAdapterTest, AReplyReadsItsSubjectQuoteAndIdentityOnlyInFull) {
    launch("reply-quoted.json");
    const auto read = contracts();
    ASSERT_TRUE(read);
    const auto identity = continuityIdentity("response", "Lunch plans", quotedMessage);
    const auto frames = OutlookSurfaceIdentity::surfaceID("AXTextArea", "ms-outlook-mac-text-editor", "Lunch plans",
                                                          SuggestionRect{100, 80, 900, 700},
                                                          SuggestionRect{120, 170, 600, 400});
    EXPECT_EQ(read->product,
              (OutlookSurfaceProductContract{
                  .surfaceID = frames,
                  .revisionId = 9,
                  .subjectFieldEvidence = {.text = "Lunch plans"},
                  .composerOwnershipProof = OutlookComposerOwnershipProof::response,
                  .userDraft = "Thursday works",
                  .priorMessageContextEvidence = SurfaceContextEvidence<Blocks>::proven(
                      Blocks{{.text = quotedMessage, .proximityRank = 1}}, proofOf(identity))}));
    // The marker's 20-point rectangle collapses to the caret at its left edge.
    const auto* placement = read->suggestionSurface.readyPlacement();
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->caretRect, (SuggestionRect{226, 178, 0, 16}));
    EXPECT_EQ(placement->fontName, "Calibri");
    EXPECT_EQ(read->suggestionSurface.draft, "Thursday works");
    EXPECT_EQ(adapter.surfaceValidationSnapshot(optionalRoot(), 9, reader),
              (OutlookNativeMacSurfaceValidationSnapshot{.product = read->product,
                                                         .suggestionSurface = read->suggestionSurface}));

    // The same message keeps its identity; another subject is another message.
    EXPECT_EQ(contracts()->product, read->product);
    setSubject("Lunch on Friday");
    EXPECT_EQ(contracts()->product.priorMessageContextEvidence.readState().continuityProof(),
              (SurfaceContextContinuityProof{continuityIdentity("response", "Lunch on Friday", quotedMessage)}));

    // The state read is the surface prefix: the same state, without touching the subject or the quote.
    host->clearRequests();
    EXPECT_EQ(adapter.suggestionSurfaceState(optionalRoot(), 9), read->suggestionSurface);
    // (The finder's focus chain passes through the split group; nothing below it is read.)
    EXPECT_EQ(requestsOf({"subject", "header", "p1", "q1", "q1-text-0", "q2", "q2-text-0", "q3", "q3-text-0"}), 0u);
    EXPECT_EQ(host->requestCount("body", "AXValue"), 0u);

    // At the start of the body the prefix is not read: here the first paragraph is not empty,
    // so there is no state either.
    ASSERT_EQ(ax::setAttributeValue(element("body"), "AXSelectedTextRange", ax::Value::range({0, 0})), ax::success);
    host->clearRequests();
    EXPECT_FALSE(adapter.suggestionSurfaceState(optionalRoot(), 9));
    EXPECT_EQ(host->requestCount("AXAttributedStringForRange"), 0u);
}

TEST_F(OutlookNativeMacSurfaceAdapterTest, ANewMessageProvesAnEmptyQuoteWithItsIdentity) {
    launch("new-message.json");
    const auto read = contracts();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->product.composerOwnershipProof, OutlookComposerOwnershipProof::standaloneNewMessage);
    EXPECT_EQ(read->product.priorMessageContextEvidence,
              SurfaceContextEvidence<Blocks>::provenEmpty(proofOf(continuityIdentity("standaloneNewMessage", "Lunch plans", ""))));
    // The marker's eight-point rectangle is kept as it is.
    EXPECT_EQ(read->suggestionSurface.readyPlacement()->caretRect, (SuggestionRect{268, 178, 8, 16}));

    // An empty subject is a subject.
    setSubject("");
    ASSERT_TRUE(contracts());
    EXPECT_EQ(contracts()->product.subjectFieldEvidence.text, "");
}

TEST_F(OutlookNativeMacSurfaceAdapterTest, AFullReadNeedsTheWholeDraftInTheBodyValue) {
    launch("reply-quoted.json");
    // A body that answers from stored attributes: its value is shorter than the caret's offset.
    host->modifyElement(processIdentifier, "body", [](ax::SimulatedElement& body) { body.behaviour.reset(); });
    host->setAttribute(processIdentifier, "body", "AXFocused", ax::Answer::of(ax::Value::boolean(true)));
    host->setAttribute(processIdentifier, "body", "AXPosition", ax::Answer::of(ax::Value::point({120, 170})));
    host->setAttribute(processIdentifier, "body", "AXSize", ax::Answer::of(ax::Value::size({600, 400})));
    host->setAttribute(processIdentifier, "body", "AXSelectedTextRange", ax::Answer::of(ax::Value::range({14, 0})));
    host->setAttribute(processIdentifier, "body", "AXValue", ax::Answer::of(ax::Value::string("Thursday")));
    EXPECT_FALSE(contracts());
    host->setAttribute(processIdentifier, "body", "AXValue", ax::Answer::of(ax::Value::string("Thursday works\n")));
    EXPECT_TRUE(contracts());

    // The caret must fall between characters of the value.
    EXPECT_EQ(OutlookNativeMacSurfaceAdapter::draftBeforeCaret("Cafe\u0301 ok", 4), std::nullopt);
    EXPECT_EQ(OutlookNativeMacSurfaceAdapter::draftBeforeCaret("Cafe\u0301 ok", 5), "Cafe\u0301");
    EXPECT_EQ(OutlookNativeMacSurfaceAdapter::draftBeforeCaret("\U0001F600", 1), std::nullopt);
    EXPECT_EQ(OutlookNativeMacSurfaceAdapter::draftBeforeCaret("ab", 3), std::nullopt);
}

TEST_F(OutlookNativeMacSurfaceAdapterTest, PlacementOutcomes) {
    launch("new-message.json");
    const auto rect = [](double x, double y, double w, double h) { return ax::Rect{{x, y}, {w, h}}; };
    struct Case {
        const char* name;
        std::function<void(OutlookFocusedEditableFinder::FocusedEditableCandidate&)> change;
        OutlookTextRange selection;
        Outcome outcome;
        std::optional<SuggestionRect> caret;
    };
    const OutlookTextRange end{20, 0};
    const std::vector<Case> cases = {
        {"marker 8 by 16 kept", [](auto&) {}, end, Outcome::marker, SuggestionRect{268, 178, 8, 16}},
        {"marker 20 by 16 collapsed", [&](auto&) { setMarker(rect(268, 178, 20, 16)); }, end, Outcome::marker,
         SuggestionRect{268, 178, 0, 16}},
        {"no marker: the range at the caret", [&](auto&) { setMarker(std::nullopt); }, end, Outcome::range,
         SuggestionRect{268, 178, 0, 16}},
        {"a selection", [](auto&) {}, {18, 2}, Outcome::selectionNotCollapsed, std::nullopt},
        {"zero-height compose frame", [](auto& c) { c.frame.height = 0; }, end, Outcome::invalidPlacementBounds,
         std::nullopt},
        {"unusable window frame", [](auto& c) { c.windowFrame->width = NAN; }, end, Outcome::invalidPlacementBounds,
         std::nullopt},
        {"compose frame outside the window", [](auto& c) { c.windowFrame = SuggestionRect{900, 80, 300, 700}; }, end,
         Outcome::outsideWindowFrame, std::nullopt},
        {"caret outside the window", [&](auto& c) {
             c.windowFrame = SuggestionRect{100, 80, 300, 700};
             setMarker(rect(450, 178, 0, 16));
             failRange();
         },
         end, Outcome::outsideWindowFrame, std::nullopt},
        {"no geometry", [&](auto&) { setMarker(std::nullopt); failRange(); }, end, Outcome::geometryUnavailable, std::nullopt},
        {"rejected marker and unreadable range", [&](auto&) { setMarker(rect(268, 900, 0, 16)); failRange(); }, end, Outcome::outsideComposeFrame, std::nullopt},
        {"rejected marker, readable range", [&](auto&) { setMarker(rect(268, 900, 0, 16)); }, end, Outcome::range, SuggestionRect{268, 178, 0, 16}},
        {"zero-height marker", [&](auto&) { setMarker(rect(268, 178, 4, 0)); failRange(); }, end, Outcome::invalidRect, std::nullopt},
        {"caret at the right edge", [&](auto&) { setMarker(rect(720, 178, 0, 16)); }, end, Outcome::noRemainingInlineWidth, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.reset();
        launch("new-message.json");
        auto found = candidate();
        c.change(found);
        host->clearRequests();
        const auto extraction = OutlookPlacementExtractor::extract(found, c.selection, reader);
        EXPECT_EQ(extraction.outcome, c.outcome);
        EXPECT_EQ(extraction.placement.has_value(), c.caret.has_value());
        if (c.caret && extraction.placement) {
            EXPECT_EQ(extraction.placement->caretRect, *c.caret);
            EXPECT_EQ(extraction.placement->lineHeight, 16);
            EXPECT_EQ(extraction.placement->fontName, "Calibri");
            EXPECT_EQ(extraction.placement->fontSize, 12);
            EXPECT_EQ(extraction.placement->remainingInlineWidth, 720 - c.caret->x - c.caret->width);
        }
        // Refused before any bounds read: nothing is asked of the host.
        if (c.outcome == Outcome::selectionNotCollapsed || c.outcome == Outcome::invalidPlacementBounds) {
            EXPECT_TRUE(host->requests().empty());
        }
    }

    // The placement frame is the body clipped to its window.
    desktop.reset();
    launch("new-message.json");
    auto clipped = candidate();
    clipped.windowFrame = SuggestionRect{100, 80, 500, 700};
    const auto placement = OutlookPlacementExtractor::extract(clipped, end, reader).placement;
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->composeFrame, (SuggestionRect{120, 170, 480, 400}));
    EXPECT_EQ(placement->remainingInlineWidth, 600 - 276);

    // Collapsing never makes a caret wider than tall, so that outcome comes from the test itself.
    const OutlookPlacementExtractor::PlacementBounds bounds{.composeFrame = {120, 170, 600, 400},
                                                            .placementFrame = {120, 170, 600, 400}};
    EXPECT_EQ(OutlookPlacementExtractor::caretRectRejectionReason({268, 178, 20, 16}, bounds), Outcome::notCollapsedCaret);
    for (const auto outcome : RawValueCases<Outcome>::all) EXPECT_EQ(fromRawValue<Outcome>(name(outcome)), outcome);
    EXPECT_EQ(fromRawValue<Outcome>("Marker"), std::nullopt);
}

TEST_F(OutlookNativeMacSurfaceAdapterTest, TheSubjectFieldMustBeTheOnlyOneUnderTheSplitGroup) {
    const auto field = [](std::string id, std::string value) {
        ax::SimulatedElement subject;
        subject.id = std::move(id);
        subject.attributes.insert_or_assign("AXRole", ax::Answer::of(ax::Value::string("AXTextField")));
        subject.attributes.insert_or_assign("AXIdentifier", ax::Answer::of(ax::Value::string("subjectTextField")));
        subject.attributes.insert_or_assign("AXValue", ax::Answer::of(ax::Value::string(std::move(value))));
        return subject;
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool found;
    };
    const std::vector<Case> cases = {
        {"one field", [] {}, true},
        {"two fields", [&] { host->addElement(processIdentifier, "header", field("subject-2", "Other")); }, false},
        {"a field at depth 3", [&] {
             host->modifyElement(processIdentifier, "subject", [](ax::SimulatedElement& subject) {
                 subject.attributes.insert_or_assign("AXIdentifier", ax::Answer::of(ax::Value::string("")));
             });
             ax::SimulatedElement wrapper;
             wrapper.id = "wrapper";
             host->addElement(processIdentifier, "header", std::move(wrapper));
             host->addElement(processIdentifier, "wrapper", field("deep-subject", "Deep"));
         },
         false},
        {"161 children", [&] {
             for (int index = 0; index < 160; ++index) {
                 ax::SimulatedElement child;
                 child.id = "extra-" + std::to_string(index);
                 host->addElement(processIdentifier, "header", std::move(child));
             }
         },
         false},
        {"no split group", [&] {
             host->setAttribute(processIdentifier, "split", "AXRole", ax::Answer::of(ax::Value::string("AXGroup")));
         },
         false},
        {"a field without a value", [&] { host->setFault(processIdentifier, "subject", "AXValue", ax::SimulatedFault{.error = ax::noValue}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.reset();
        launch("new-message.json");
        c.change();
        const auto subject = OutlookSubjectFieldExtractor::evidence(element("body"), reader);
        EXPECT_EQ(subject.has_value(), c.found);
        // No subject, no full read; the state read never looks.
        EXPECT_EQ(contracts().has_value(), c.found);
        EXPECT_TRUE(adapter.suggestionSurfaceState(optionalRoot(), 9));
    }
}

TEST_F(OutlookNativeMacSurfaceAdapterTest, SurfaceIdentityFollowsTheWindowAndTheBodyButNotItsHeight) {
    const auto id = [](std::optional<SuggestionRect> window, SuggestionRect body) {
        return OutlookSurfaceIdentity::surfaceID("AXTextArea", "ms-outlook-mac-text-editor", "Lunch plans", window, body);
    };
    const SuggestionRect window{100, 80, 900, 700};
    const SuggestionRect body{120, 170, 600, 400};
    EXPECT_EQ(id(window, body), id(window, {120, 170, 600, 520}));
    EXPECT_EQ(id(window, body), id(SuggestionRect{100, 80, 900, 640}, SuggestionRect{120.4, 169.6, 600, 400}));
    EXPECT_NE(id(window, body), id(SuggestionRect{140, 80, 900, 700}, body));
    EXPECT_NE(id(window, body), id(window, {120, 171, 600, 400}));
    EXPECT_EQ(id(window, body).rfind("outlook:", 0), 0u);

    const double huge = std::numeric_limits<double>::max();
    struct Case {
        std::optional<SuggestionRect> frame;
        std::string component;
    };
    const std::vector<Case> cases = {
        {std::nullopt, ""},
        {SuggestionRect{100.5, -80.5, 899.49, 1}, "101,-81,899"},
        {SuggestionRect{NAN, INFINITY, -INFINITY, 1}, "0,0,0"},
        {SuggestionRect{huge, -huge, 9.3e18, 1}, "9223372036854775807,-9223372036854775808,9223372036854775807"},
    };
    for (const auto& c : cases) EXPECT_EQ(OutlookSurfaceIdentity::frameComponent(c.frame), c.component);
    EXPECT_EQ(id(std::nullopt, body), "outlook:" + SurfaceIdentityHash::stableHash(
                                                       "AXTextArea\x1Fms-outlook-mac-text-editor\x1FLunch plans\x1F\x1F"
                                                       "120,170,600"));
}

TEST_F(OutlookNativeMacSurfaceAdapterTest, TheExecutorsDefaultProvidersDrawAndTypeAtTheRealPlacement) {
    launch("reply-quoted.json");
    desktop.activate(processIdentifier);
    auto output = OutlookNativeMacOutputExecutor::make(adapter, std::make_shared<NativeKeyboardTextInjector>(),
                                                       [this] { return std::optional<AXUIElement>(root()); });
    const auto proof = *adapter.suggestionSurfaceState(optionalRoot(), 12);
    const auto token = *SuggestionAcceptanceToken::make(3, proof.surfaceID, 12, 1, " suits me");
    const auto plan = *SuggestionDisplayPlan::make(
        3, proof.surfaceID, 12, proof.draft, " suits me", {" suits me"}, 60,
        SuggestionAcceptanceCaptureContract{.token = token, .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::ready});
    host->clearRequests();
    std::vector<std::string> calls;
    auto commit = std::make_shared<SuggestionRenderCommit>(
        [&](const SuggestionSurfaceState& rendered, const auto& physicalShow, const auto&) {
            calls.push_back("show");
            return physicalShow() ? SuggestionRenderResult::rendered(rendered) : SuggestionRenderResult::rejected();
        },
        [&](const SuggestionRenderRejectionReason& reason, const auto& physicalClear) {
            calls.push_back("reject:" + reason.rawValue());
            physicalClear();
            return SuggestionRenderResult::rejected(reason);
        },
        [&](const SuggestionSurfaceState& current, const auto& physicalClear) {
            physicalClear();
            return SuggestionRenderResult::placementChanged(current);
        });
    auto rendered = Task<SuggestionRenderResult>::start([&]() -> Async<SuggestionRenderResult> {
        co_return co_await output->render(plan, proof, commit);
    });
    executor.runUntilIdle();
    ASSERT_TRUE(rendered.result().rendered()) << calls.back();
    EXPECT_EQ(rendered.result().renderedSurfaceProof->revisionId, 12u);
    // One read of the adapter: the finder asks the application for its focus once.
    EXPECT_EQ(host->requestCount("application", "AXFocusedUIElement"), 1u);
    ASSERT_EQ(desktop.visiblePanels().size(), 1u);
    EXPECT_NEAR(desktop.visiblePanels()[0].frame.origin.x, 226, 1);

    const auto injection = *SuggestionAuthorizedInjection::make(3, proof.surfaceID, 12, 1, " suits me", " suits me");
    const auto authorization = SuggestionInjectionPostAuthorization::withUncheckedDestinationAndPasteboard(
        SuggestionKeyboardEventPostDestination::processIdentifier(processIdentifier), [](const auto& step) { return step(); });
    auto injected = Task<SuggestionInjectionResult>::start([&]() -> Async<SuggestionInjectionResult> {
        co_return co_await output->inject(injection, proof, proof, authorization, [] { return true; });
    });
    executor.runUntilIdle();
    EXPECT_TRUE(injected.result().succeeded()) << injected.result().reason();
    ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    EXPECT_EQ(desktop.focusedField(processIdentifier)->text.substr(0, 24), "Thursday works suits me\n");

    // The clear runs the hide prepared before it, then forgets the plan.
    auto clearCommit = std::make_shared<SuggestionClearCommit>([&](const auto& physicalClear) {
        EXPECT_EQ(desktop.visiblePanels().size(), 1u);
        physicalClear();
        EXPECT_EQ(desktop.visiblePanels().size(), 0u);
        return true;
    });
    auto cleared = Task<bool>::start([&]() -> Async<bool> { co_return co_await output->clear(plan, clearCommit); });
    executor.runUntilIdle();
    EXPECT_TRUE(cleared.result());
    EXPECT_FALSE(output->visibleDisplayPlan());
}

}  // namespace
}  // namespace corvaline
