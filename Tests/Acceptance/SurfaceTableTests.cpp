// Every supported surface as a person meets it: the app's fixture in front, a draft typed
// through the HID source, the ghost text at the caret, and Tab typing its first unit, through
// the application's own graph and start road. The hot roads' accessibility requests per key are
// part of each row, so a regression in what a keystroke costs shows here.

#include "Tests/Acceptance/AcceptanceDesk.h"
#include "Tests/Acceptance/SurfaceRows.h"

#include "Application/Runtime/Pipeline/Router/RuntimePipelineRouter.h"
#include "Diagnostics/DiagnosticLogCapture.h"
#include "Application/Runtime/Adapters/NativeAppRuntimeAdapter.h"
#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeCoordinator.h"
#include "Apps/OpenAIDesktop/Runtime/OpenAIDesktopRuntimeRouteResolver.h"

#include "Platform/Accessibility/SimulatedElement.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>

namespace corvaline::acceptance {

// Beside the row's own namespace, where the test's printer looks for it.
void PrintTo(const SurfaceRow& row, std::ostream* out) { *out << row.name; }

namespace CORVALINE_FILE_LOCAL {

constexpr uint16_t tabKey = 48;

std::string utf8(std::u16string_view text) {
    std::string out;
    for (const char16_t unit : text) out.push_back(static_cast<char>(unit));  // the drafts are ASCII
    return out;
}

class SurfaceRowTest : public ::testing::TestWithParam<SurfaceRow> {
protected:
    void SetUp() override {
        const SurfaceRow& row = GetParam();
        desk.addModelScript(row.model);
        desk.loadWorld(row.world);
        process = desk.process(row.application);
        if (row.page != 0) {
            ASSERT_TRUE(desk.selectPage(row.application, row.page));
        }
        desk.activate(process);
        desk.host()->modifyElements(process, [&](ax::SimulatedElement& element) {
            auto* field = ax::SimulatedTextField::of(element);
            if (field && field->focused()) field->setText(row.initialText, ax::Range{row.initialCaret, 0});
        });
        ASSERT_TRUE(desk.start()) << "input never ran";
    }

    std::string field() const {
        const auto focused = desk.focusedField(process);
        return focused ? focused->text : std::string("<no field>");
    }

    std::optional<ax::Rect> caretRect(const SurfaceRow& row) const {
        if (!row.caretElement) {
            const auto focused = desk.focusedField(process);
            return focused ? focused->caret : std::nullopt;
        }
        const auto position = desk.host()->storedAttribute(process, row.caretElement, "AXPosition");
        const auto size = desk.host()->storedAttribute(process, row.caretElement, "AXSize");
        const auto origin = position && position->value ? position->value->unpackPoint() : std::nullopt;
        const auto extent = size && size->value ? size->value->unpackSize() : std::nullopt;
        if (!origin || !extent) return std::nullopt;
        return ax::Rect{*origin, *extent};
    }

    // The ghost text starts where the next character goes and is centred on the caret's line.
    void expectAtTheCaret(const desktop::PanelRecord& panel) const {
        const SurfaceRow& row = GetParam();
        const auto caret = caretRect(row);
        ASSERT_TRUE(caret);
        // Panels stand in screen coordinates with y up on the 900-point screen.
        const double panelTop = 900 - (panel.frame.origin.y + panel.frame.size.height);
        const double panelMiddle = panelTop + panel.frame.size.height / 2;
        EXPECT_NEAR(panel.frame.origin.x, caret->origin.x + (row.caretElement ? 0 : caret->size.width), 0.5);
        EXPECT_NEAR(panelMiddle, caret->origin.y + caret->size.height / 2, 0.5)
            << "panel top " << panelTop << " height " << panel.frame.size.height;
    }

    // What the engine was asked and the log's last lines, for a failure's message.
    std::string story() const {
        std::string text = "\nthe engine was asked:";
        for (const auto& request : desk.backend()->requests()) {
            text += "\n  ..." + request.prompt.substr(request.prompt.size() > 60 ? request.prompt.size() - 60 : 0);
        }
        const auto lines = log.lines();
        text += "\nthe log ends:";
        for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i) text += "\n  " + lines[i];
        return text;
    }

    DiagnosticLogCapture log;
    TestExecutor executor;
    AcceptanceDesk desk{executor};
    int32_t process = 0;
};

TEST_P(SurfaceRowTest, TheDraftGetsItsGhostTextAtTheCaretAndTabTypesTheFirstUnit) {
    const SurfaceRow& row = GetParam();
    const std::string initial = row.initialText;
    const std::string draft = utf8(row.draft);
    const std::string typed = initial.substr(0, static_cast<size_t>(row.initialCaret)) + draft +
                              initial.substr(static_cast<size_t>(row.initialCaret));
    ASSERT_TRUE(desk.type(row.draft));
    ASSERT_EQ(field(), typed);
    EXPECT_TRUE(desk.graph().gate->isPublisherActive(row.runtimeAdapterID));

    const auto panel = desk.visiblePanel();
    ASSERT_TRUE(panel) << "no ghost text" << story();
    EXPECT_EQ(panel->content.text, row.ghostText);
    expectAtTheCaret(*panel);

    const size_t deliveredBefore = eventservices::SimulatedInputSystem::shared().deliveredEvents(process).size();
    desk.desktop().writePasteboardObjects({desktop::PasteboardItem::text("copied earlier")});
    const auto pasteboardBefore = desk.desktop().pasteboardItems();
    const size_t writesBefore = desk.desktop().pasteboardWrites().size();
    ASSERT_TRUE(desk.press(tabKey, 0, u"\t"));
    EXPECT_EQ(desk.desktop().pasteboardWrites().size() > writesBefore, row.pastes) << "a paste, and only where the app takes one";
    EXPECT_EQ(desk.desktop().pasteboardItems(), pasteboardBefore);
    const size_t caretOffset = static_cast<size_t>(row.initialCaret) + draft.size();
    EXPECT_EQ(field(), typed.substr(0, caretOffset) + row.acceptedUnit + typed.substr(caretOffset))
        << "the Tab is captured and the first unit typed";
    const auto delivered = eventservices::SimulatedInputSystem::shared().deliveredEvents(process);
    EXPECT_FALSE(std::any_of(delivered.begin() + static_cast<std::ptrdiff_t>(deliveredBefore), delivered.end(),
                             [](const eventservices::Event& event) {
                                 return event.integerField(eventservices::EventField::keyCode) == tabKey;
                             }))
        << "the Tab reached the app";
    const std::string rest = row.restAfterTab;
    if (rest.empty()) {
        EXPECT_FALSE(desk.visiblePanel()) << desk.ghostText();
    } else {
        EXPECT_EQ(desk.ghostText(), rest);
        const auto after = desk.visiblePanel();
        ASSERT_TRUE(after);
        SCOPED_TRACE("after Tab");
        expectAtTheCaret(*after);
    }
    EXPECT_EQ(desk.graph().appState->suggestionsAccepted().value(), 1);
}

// A key the suggestion absorbs moves the ghost text on; the requests it costs, before the rest is
// drawn and in all with its coalesced refresh, are the row's, so a regression shows. Where the
// app's tree answers for the typed draft only, the suggestion is taken down instead.
TEST_P(SurfaceRowTest, AKeyTheSuggestionAbsorbsMovesTheGhostTextAtTheRecordedCost) {
    const SurfaceRow& row = GetParam();
    ASSERT_TRUE(desk.type(row.draft));
    const std::string shown = desk.ghostText();
    ASSERT_GE(shown.size(), 2u) << "no ghost text to type into" << story();
    const std::string rest = shown.substr(1);

    desk.host()->clearRequests();
    std::optional<size_t> requestsWhenDrawn;
    const auto observation = desk.desktop().addPanelObserver([&](const desktop::PanelRecord& panel) {
        if (!requestsWhenDrawn && panel.visible && panel.content.text == rest) requestsWhenDrawn = desk.requestCount(process);
    });
    ASSERT_TRUE(desk.type(std::u16string(1, static_cast<char16_t>(shown[0]))));
    ASSERT_TRUE(requestsWhenDrawn) << "the rest of the suggestion was never drawn" << story();
    EXPECT_EQ(desk.ghostText(), rest);
    EXPECT_EQ(*requestsWhenDrawn, row.requestsBeforeRedraw) << "requests before the ghost text moved";
    EXPECT_EQ(desk.requestCount(process), row.requestsPerAbsorbedKey) << "requests of the key with its refresh";
}

// What the app shows around the field reaches the engine: the conversation, the quoted message
// or the subject, laid out before the draft as the surface's writing adapter lays it out.
TEST_P(SurfaceRowTest, WhatTheAppShowsAroundTheFieldIsInThePrompt) {
    const SurfaceRow& row = GetParam();
    if (!row.conversation) GTEST_SKIP() << "nothing around the field";
    ASSERT_TRUE(desk.type(row.draft));
    const auto requests = desk.backend()->requests();
    ASSERT_FALSE(requests.empty()) << story();
    EXPECT_EQ(requests.back().prompt, row.conversation + utf8(row.draft));
}

// A browser page once observed stays in force for the next key on it: the router observes no
// page again. In the OpenAI desktop app the proven composer is the typing route of the next key.
TEST_P(SurfaceRowTest, TheNextKeyIsRoutedWithoutObservingThePageOrProbingTheRouteAgain) {
    const SurfaceRow& row = GetParam();
    const auto& router = desk.graph().app->parts().router;
    const auto& resolver = desk.graph().app->parts().routeResolver;
    ASSERT_TRUE(desk.type(row.draft));
    const auto before = router->activeBrowserRouteSnapshot();
    const bool openAIDesktop = std::string_view(row.application) == "ChatGPT";
    if (row.browserPage) {
        ASSERT_TRUE(before && before->observation) << "no page observed";
    }
    if (openAIDesktop) {
        EXPECT_TRUE(resolver->hasTypingRoute()) << "the composer is not the typing route";
    }

    ASSERT_TRUE(desk.type(u"x"));
    const auto after = router->activeBrowserRouteSnapshot();
    if (row.browserPage) {
        ASSERT_TRUE(after);
        EXPECT_EQ(after->observation, before->observation) << "the page was observed again";
    } else {
        EXPECT_FALSE(after) << "a native app has no page";
    }
    if (openAIDesktop) {
        EXPECT_TRUE(resolver->hasTypingRoute());
    }
}

// The output executor proves the field with a read of its own before it draws, and the gate commits
// no display while a typed key is still in flight: the render the absorbing key makes at once is
// refused before it reads, and the rest is drawn by the render of its coalesced refresh, after
// every request of the key. Drawn twice, or before the refresh has read, the ghost text would run ahead of a field
// nobody proved.
TEST_P(SurfaceRowTest, AnAbsorbedKeyIsDrawnOnceByItsCoalescedRefresh) {
    const SurfaceRow& row = GetParam();
    ASSERT_TRUE(desk.type(row.draft));
    const std::string shown = desk.ghostText();
    ASSERT_GE(shown.size(), 2u) << "no ghost text to type into" << story();
    const std::string rest = shown.substr(1);
    desk.host()->clearRequests();
    size_t draws = 0;
    std::optional<size_t> requestsWhenDrawn;
    const auto observation = desk.desktop().addPanelObserver([&](const desktop::PanelRecord& panel) {
        if (!panel.visible || panel.content.text != rest) return;
        ++draws;
        if (!requestsWhenDrawn) requestsWhenDrawn = desk.requestCount(process);
    });
    ASSERT_TRUE(desk.type(std::u16string(1, static_cast<char16_t>(shown[0]))));
    EXPECT_EQ(draws, 1u) << "the rest was drawn more than once for one key" << story();
    ASSERT_TRUE(requestsWhenDrawn) << story();
    EXPECT_GT(*requestsWhenDrawn, 0u) << "drawn before the field was read";
    if (row.commitsWhenInputResolves) {
        // Google Docs commits the display it had to defer as soon as the key's input resolution
        // completes, and its refresh reads on after that.
        EXPECT_LT(*requestsWhenDrawn, desk.requestCount(process));
    } else {
        EXPECT_EQ(*requestsWhenDrawn, desk.requestCount(process)) << "the key read on after its ghost text moved";
    }
}

class DocsRowTest : public SurfaceRowTest {
protected:
    std::shared_ptr<GoogleDocsRuntimeCoordinator> coordinator() {
        for (const auto& adapter : desk.graph().adapters) {
            const auto runtime = std::dynamic_pointer_cast<NativeAppRuntimeAdapter>(adapter);
            if (runtime && runtime->runtimeAdapterID() == GetParam().runtimeAdapterID) {
                return std::dynamic_pointer_cast<GoogleDocsRuntimeCoordinator>(runtime->app());
            }
        }
        return nullptr;
    }
};

// A letter the suggestion absorbs is journaled as typed, and its own coalesced refresh proves
// the document through the journal (Chrome from the page's caret at the projected end, Safari
// by reading the document) and adopts it. The verification the key scheduled for when the
// browser has settled then finds nothing left to settle: every request of the key is made
// before any timer, and none after.
TEST_P(DocsRowTest, AnAbsorbedKeyIsProvenByItsOwnRefreshAndLeavesTheSettledVerificationNothingToRead) {
    const SurfaceRow& row = GetParam();
    const auto docs = coordinator();
    ASSERT_TRUE(docs);
    ASSERT_TRUE(desk.type(row.draft));
    const std::string shown = desk.ghostText();
    ASSERT_GE(shown.size(), 2u) << "no ghost text to type into" << story();

    desk.host()->clearRequests();
    ASSERT_TRUE(eventservices::SimulatedHIDSource::typeText(std::u16string(1, static_cast<char16_t>(shown[0]))));
    ASSERT_TRUE(desk.settle(0)) << "the key did not settle before its timers";
    EXPECT_EQ(desk.ghostText(), shown.substr(1));
    const size_t keyRequests = desk.requestCount(process);
    EXPECT_EQ(keyRequests, row.requestsPerAbsorbedKey) << "the key's own requests, before any timer";
    EXPECT_TRUE(docs->draftTruthSession()->draftReadRequirement().is<GoogleDocsDraftReadRequirement::Immediate>())
        << "the key's read did not adopt the journal";
    EXPECT_TRUE(docs->draftTruthSession()->snapshot().text().empty());
    ASSERT_TRUE(docs->hostSettlementTask()) << "the key scheduled no settled verification";

    ASSERT_TRUE(desk.settle());
    EXPECT_FALSE(docs->hostSettlementTask()) << "the settled verification did not finish";
    EXPECT_EQ(desk.requestCount(process), keyRequests) << "the settled verification read the page again";
    EXPECT_EQ(desk.ghostText(), shown.substr(1));
}

std::string rowName(const ::testing::TestParamInfo<SurfaceRow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Surfaces, SurfaceRowTest, ::testing::ValuesIn(surfaceRows), rowName);
INSTANTIATE_TEST_SUITE_P(GoogleDocs, SurfaceRowTest, ::testing::ValuesIn(docsRows), rowName);
INSTANTIATE_TEST_SUITE_P(GoogleDocs, DocsRowTest, ::testing::ValuesIn(docsRows), rowName);

}  // namespace
}  // namespace corvaline::acceptance
