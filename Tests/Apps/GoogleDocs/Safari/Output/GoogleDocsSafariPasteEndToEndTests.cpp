// A Tab in Google Docs in Safari from the acceptance to the learned font size, with the real
// Safari reading facade behind the executor's live reads.

#include "Apps/GoogleDocs/Safari/GoogleDocsSafariSurfaceAdapter.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Desktop/Font.h"

#include "Tests/Main/SpinWait.h"
#include "Tests/Apps/GoogleDocs/Safari/Output/GoogleDocsSafariOutputTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using desktop::Pasteboard;
using eventservices::SimulatedInputSystem;

// The size the paragraph fixture is laid out at: 11 points at 100 %.
constexpr double visualSize = 11 * 1.3333333333333333;
constexpr std::string_view pageURL = "https://docs.google.com/document/d/1AbC_dEf-123/edit?tab=t.0#heading=h.intro";

class GoogleDocsSafariPasteEndToEndTest : public SurfaceAdapterTest {
protected:
    GoogleDocsSafariPasteEndToEndTest()
        : safari(desktop.launch(accessibilityFixture("GoogleDocs/Safari/paragraph-arial.json"))), journal(1, 1, safari) {
        desktop.activate(safari);
        Pasteboard::general()->setString("the user's clipboard");
        userClipboard = Pasteboard::general()->items();
        // Docs draws the pasted text and moves its caret element by the text's width, once the
        // key-down has pasted.
        SimulatedInputSystem::shared().setDeliveryObserver(
            [process = safari, shift = caretShift](int32_t to, const eventservices::Event& event) {
                if (to != process || event.type() != eventservices::EventType::keyUp) return;
                const double by = shift->exchange(0.0);
                if (by == 0) return;
                desktop::SimulatedDesktop::shared().accessibility()->setAttribute(
                    process, "caret", "AXPosition", ax::Answer::of(ax::Value::point({278.69875 + by, 300})));
            });
    }

    ~GoogleDocsSafariPasteEndToEndTest() override {
        EXPECT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());
        SimulatedInputSystem::shared().setDeliveryObserver(nullptr);
        settleHost(safari);
    }

    std::optional<AXUIElement> root() const { return AXUIElement::application(safari); }

    void discover() {
        auto task = Task<void>::start([this] { return facade.prepareStructuralDiscovery(root(), std::string(pageURL)); });
        ASSERT_TRUE(spinUntil(
            [&] {
                executor.runUntilIdle();
                return task.isFinished();
            },
            "the editor is discovered"));
    }

    int32_t safari;
    ScriptedDocsJournal journal;
    std::vector<desktop::PasteboardItem> userClipboard;
    std::shared_ptr<std::atomic<double>> caretShift = std::make_shared<std::atomic<double>>(0.0);
    GoogleDocsSafariSurfaceAdapter facade;
    std::shared_ptr<ScriptedAcceptanceGate> gate = std::make_shared<ScriptedAcceptanceGate>();
};

TEST_F(GoogleDocsSafariPasteEndToEndTest, APasteIsProvenByTheMovedCaretAndTeachesTheCalibrator) {
    discover();
    const auto before = facade.placementProof(root(), std::string(pageURL));
    ASSERT_TRUE(before);
    journal.surfaceID = before->surfaceID;
    auto current = facade.suggestionSurfaceState(root(), std::string(pageURL), 1);
    ASSERT_TRUE(current);
    ASSERT_TRUE(current->placement());
    journal.start(std::string(current->draft));

    std::vector<std::pair<SuggestionPlacement, SuggestionPlacement>> fontSizeProofs;
    int consumed = 0;
    auto overlay = std::make_shared<RecordingDocsOverlay>();
    auto output = std::make_shared<GoogleDocsSafariOutputExecutor>(
        std::make_shared<GoogleDocsSafariClipboardPasteInjector>(), overlay,
        GoogleDocsSafariOutputExecutor::Callbacks{
            .processIdentifierProvider = [this] { return std::optional(safari); },
            .livePlacementProvider = [this] { return facade.placementProof(root(), std::string(pageURL)); },
            .liveSurfaceProvider =
                [this](uint64_t revision) { return facade.suggestionSurfaceState(root(), std::string(pageURL), revision); },
            .didInjectText = [this](const std::string& text,
                                    const std::string& surface) { return journal.journal.recordInjectedText(text, surface); },
            .didInject = [](const SuggestionAuthorizedInjection&, const SuggestionSurfaceState&) {},
            .onPostPasteProofFailed = [](const std::string&, const std::string&, std::optional<uint64_t>) {},
            .onPostPasteProofSucceeded =
                [&](const std::string& surface, std::optional<uint64_t> id) {
                    ++consumed;
                    if (id) journal.journal.markInjectedTextHostConsumed(*id, surface);
                },
            .onPostPasteTransactionFinishedWithoutConsumptionProof = [](const std::string&, uint64_t, const std::string&) {},
            .recordFontSizeProof =
                [&](const std::string& surface, const std::string& text, const SuggestionPlacement& from,
                    const SuggestionPlacement& to) {
                    fontSizeProofs.emplace_back(from, to);
                    facade.recordFontSizeProof(surface, text, from, to);
                },
            .canInjectIntoSurface = [](const SuggestionSurfaceState&) { return true; },
        },
        GoogleDocsSafariPostPasteProofConfiguration::shipped());

    const std::string text = " again";
    caretShift->store(desktop::Font::named("Arial", visualSize)->width(text));
    auto injection = *SuggestionAuthorizedInjection::make(1, current->surfaceID, 1, 1, text, text);
    auto authorization = authorizationOf(gate, safari);
    auto surface = *current;
    auto task = Task<SuggestionInjectionResult>::start([output, injection, surface, authorization] {
        return output->inject(injection, surface, surface, authorization, [] { return true; });
    });
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    ASSERT_EQ(task.result().reason(), "postedPasteCommand");
    ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());
    EXPECT_EQ(desktop.focusedField(safari)->text, current->draft + text);

    for (int interval = 0; interval < 20 && !output->postPasteProofTasks().empty(); ++interval) {
        executor.advance(std::chrono::milliseconds(16));
        executor.runUntilIdle();
    }
    EXPECT_TRUE(output->postPasteProofTasks().empty());
    EXPECT_EQ(consumed, 1);
    EXPECT_EQ(journal.journal.snapshot().hostConsumedInjectedTextCount(), 1);
    EXPECT_EQ(Pasteboard::general()->items(), userClipboard);
    EXPECT_EQ(gate->leasesFinished, 1);
    ASSERT_EQ(fontSizeProofs.size(), 1u);
    EXPECT_EQ(fontSizeProofs[0].first.caretRect, before->placement.caretRect);
    EXPECT_GT(fontSizeProofs[0].second.caretRect.x, before->placement.caretRect.x + 5);
    EXPECT_EQ(output->unprovenPasteBarrier(), std::nullopt);
}

}  // namespace
}  // namespace corvaline::testing
