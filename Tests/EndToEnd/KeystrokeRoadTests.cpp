// A person at a desk: one app with one field in front, keys typed through the HID source, the
// real tap, gate, input controller, runtime adapter, pipeline and n-gram engine, the ghost text
// drawn in a panel at the caret and accepted with Tab. The tap thread is real; every wait on it
// is bounded; the main executor runs on virtual time.

#include "Tests/EndToEnd/KeystrokeRoadWorld.h"

#include "Tests/Application/Runtime/InputGateway/InputGatewayTestSupport.h"
#include "Tests/Application/Runtime/Pipeline/Engine/RealModelPipelineTestSupport.h"

#include "Accessibility/LiveAXReader.h"
#include "Application/Runtime/InputGateway/InputController.h"
#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Application/Runtime/Telemetry/AcceptedSuggestionUsageRecording.h"
#include "Application/UI/State/AppState.h"
#include "InputEvents/Models/KeyboardModifierFlags.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/EventServices/SimulatedHIDSource.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "Platform/Model/TrigramInferenceBackend.h"
#include "Tests/Main/Settle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <fstream>
#include <sstream>

namespace corvaline::keystroke_road {
namespace CORVALINE_FILE_LOCAL {

using eventservices::SimulatedHIDSource;
using namespace std::chrono_literals;

constexpr uint16_t tabKey = 48;
constexpr uint64_t shiftFlag = KeyboardModifierFlags::shift.rawValue;

// The fence tables are process-wide: every test launches the app under a process of its own.
int32_t freshProcess() {
    static std::atomic<int32_t> next{610'000};
    return next++;
}

int32_t launchOneField(desktop::SimulatedDesktop& desktop) {
    std::ifstream file(oneFieldFixture(CORVALINE_FIXTURES_DIR));
    std::stringstream contents;
    contents << file.rdbuf();
    std::string json = contents.str();
    const std::string fixed = "\"processIdentifier\": 6101";
    json.replace(json.find(fixed), fixed.size(), "\"processIdentifier\": " + std::to_string(freshProcess()));
    desktop.reset();
    const int32_t process = desktop.launchFromJSON(json);
    desktop.activate(process);
    return process;
}

class RecordingUsageRecorder final : public AcceptedSuggestionUsageRecording {
public:
    std::vector<std::pair<std::string, AcceptedSuggestionSource>> recorded;
    void recordAcceptedSuggestion(const std::string& acceptedText, const SuggestionSurfaceState&,
                                  const std::optional<std::string>&, AcceptedSuggestionSource source) override {
        recorded.emplace_back(acceptedText, source);
    }
};

class KeystrokeRoadTest : public ::testing::Test {
protected:
    KeystrokeRoadTest() {
        stack.output->willRender = [this](const SuggestionDisplayPlan& plan) {
            renders.push_back(Render{.suggestionText = plan.suggestionText(),
                                     .acceptanceUnits = plan.acceptanceUnits(),
                                     .requestsBefore = host()->requests().size()});
        };
        testing::runToEnd(executor, [this] {
            return stack.controller->start(InputStartPreflightReport{.frontmostBundleId = std::string(kBundle)},
                                           stack.appState, false);
        }).result();
        settle();
    }
    ~KeystrokeRoadTest() override {
        if (stack.controller->isRunning()) testing::runToEnd(executor, [this] { return stack.controller->stop(); });
        EXPECT_TRUE(system.waitUntilIdle());
        executor.runUntilIdle();
        desktop.reset();
    }

    std::shared_ptr<ax::SimulatedAccessibilityHost> host() const { return desktop.accessibility(); }

    // Lets the tap thread and the main executor run until both are idle, with the timers of the
    // next few hundred milliseconds (refreshes and the model), short of the writing projection's
    // lease, whose expiry would read the field again.
    void settle() {
        ASSERT_TRUE(testing::settle(
            executor, std::chrono::milliseconds(300), [&] { return system.waitUntilIdle(); }, 2000))
            << "the road never settled";
    }

    void type(std::u16string_view text) {
        ASSERT_TRUE(SimulatedHIDSource::typeText(text));
        settle();
    }
    void press(uint16_t keyCode, uint64_t flags, std::u16string_view characters) {
        ASSERT_TRUE(SimulatedHIDSource::keyDown(keyCode, flags, characters));
        ASSERT_TRUE(SimulatedHIDSource::keyUp(keyCode, flags, characters));
        settle();
    }

    std::string field() const {
        const auto contents = desktop.focusedField(process);
        return contents ? contents->text : std::string("<no field>");
    }
    std::optional<desktop::PanelRecord> visiblePanel() const {
        const auto panels = desktop.visiblePanels();
        if (panels.empty()) return std::nullopt;
        return panels.back();
    }
    std::string ghostText() const {
        const auto panel = visiblePanel();
        return panel ? panel->content.text : std::string();
    }

    // What the engine answers, asked directly, to the first prompt the road sent it that ends
    // with `draft`.
    std::string engineAnswerTo(const std::string& draft) {
        const auto requests = backend->requests();
        const auto found = std::find_if(requests.begin(), requests.end(),
                                        [&](const InferenceExecutionRequest& request) { return request.prompt.ends_with(draft); });
        if (found == requests.end()) return "<no request>";
        InferenceExecutionRequest request = *found;
        request.cancellationID = InferenceExecutionCancellationID{};
        auto task = Task<InferenceExecutionResult>::start([engine = selected.engine(), request]() -> Async<InferenceExecutionResult> {
            co_return co_await engine->executeRaw(request, nullptr);
        });
        EXPECT_TRUE(model_executor_testing::drive(executor, task));
        return task.isFinished() ? task.result().text.value_or("<no text>") : "<unfinished>";
    }

    // Types the opening words until the ghost text shows.
    void typeUntilSuggested() {
        type(u"Thanks for the upd");
        ASSERT_EQ(field(), "Thanks for the upd");
        ASSERT_TRUE(visiblePanel()) << "no ghost text";
        ASSERT_FALSE(renders.empty());
    }

    struct Render {
        std::string suggestionText;
        std::vector<std::string> acceptanceUnits;
        size_t requestsBefore = 0;
    };

    TestExecutor executor;
    desktop::SimulatedDesktop& desktop = desktop::SimulatedDesktop::shared();
    eventservices::SimulatedInputSystem& system = eventservices::SimulatedInputSystem::shared();
    int32_t process = launchOneField(desktop);
    // Bolder than the product's engine: it runs on past the word being typed, so that a Tab can
    // leave the rest of a suggestion behind.
    std::shared_ptr<RecordingBackend> backend = std::make_shared<RecordingBackend>(
        TrigramInferenceBackend::make(pipeline_testing::DownloadedModelRelease::configuration(executor),
                                      TrigramInferenceBackend::Confidence{.minimumWordProbability = 0.05}));
    model_executor_testing::SelectedEngine selected{executor, InferenceEngine::make(backend)};
    std::shared_ptr<RecordingUsageRecorder> recorder = std::make_shared<RecordingUsageRecorder>();
    KeystrokeRoadStack stack{process, std::make_shared<LiveAXReader>(), recorder};
    std::vector<Render> renders;
};

TEST_F(KeystrokeRoadTest, TypedWordsGetTheEnginesContinuationAtTheCaretAndTabTypesItsFirstUnit) {
    typeUntilSuggested();

    // The caret's right edge from the field's layout: frame x 140, inset 4, 18 characters of 7;
    // the caret's line from y 162, 18 high. Panels stand in screen coordinates (y up, 900 high).
    const auto panel = *visiblePanel();
    EXPECT_DOUBLE_EQ(panel.frame.origin.x, 140 + 4 + 18 * 7);
    const double top = 900 - (panel.frame.origin.y + panel.frame.size.height);
    EXPECT_LE(std::abs(top - 162), 2.0) << "panel top " << top;
    EXPECT_LE(std::abs(panel.frame.size.height - 18), 4.0) << "panel height " << panel.frame.size.height;
    const std::string shown = ghostText();
    ASSERT_FALSE(shown.empty());
    const std::string answer = engineAnswerTo("Thanks for the upd");
    EXPECT_TRUE(answer.starts_with(shown)) << "shown \"" << shown << "\", the engine answers \"" << answer << "\"";
    EXPECT_EQ(renders.back().suggestionText, shown);
    ASSERT_TRUE(stack.gate->hasVisibleAcceptance(process));

    const std::vector<std::string> units = renders.back().acceptanceUnits;
    ASSERT_FALSE(units.empty());
    press(tabKey, 0, u"\t");
    EXPECT_EQ(field(), "Thanks for the upd" + units.front());
    // The rest of the suggestion stays at the caret; nothing stays once the whole of it is typed.
    if (units.size() == 1) {
        EXPECT_FALSE(visiblePanel()) << "the whole suggestion was accepted";
    } else {
        ASSERT_TRUE(visiblePanel()) << "the rest of the suggestion was taken down";
        EXPECT_EQ(ghostText(), shown.substr(units.front().size()));
    }
    ASSERT_EQ(recorder->recorded.size(), 1u);
    EXPECT_EQ(recorder->recorded[0].first, units.front());
    EXPECT_EQ(recorder->recorded[0].second, AcceptedSuggestionSource::capturedTab);
}

// Each Tab types the suggestion's next unit and leaves the rest at the new caret, however many
// reads of the field come between (a top-up may add words after the rest).
TEST_F(KeystrokeRoadTest, EachTabTypesTheNextUnitAndLeavesTheRestAtTheCaret) {
    std::string typed = "on the other ha";
    type(u"on the other ha");
    ASSERT_TRUE(visiblePanel()) << "no ghost text";
    ASSERT_GE(renders.back().acceptanceUnits.size(), 3u) << ghostText();
    for (int tab = 1; tab <= 2; ++tab) {
        SCOPED_TRACE("Tab " + std::to_string(tab));
        const std::string shown = ghostText();
        const std::string unit = renders.back().acceptanceUnits.front();
        ASSERT_TRUE(shown.starts_with(unit)) << shown;
        press(tabKey, 0, u"\t");
        typed += unit;
        EXPECT_EQ(field(), typed);
        const auto panel = visiblePanel();
        ASSERT_TRUE(panel) << "the rest of the suggestion was taken down";
        EXPECT_TRUE(ghostText().starts_with(shown.substr(unit.size()))) << "shown \"" << shown << "\", now \"" << ghostText() << "\"";
        EXPECT_DOUBLE_EQ(panel->frame.origin.x, 140 + 4 + 7.0 * static_cast<double>(typed.size()));
    }
    ASSERT_EQ(recorder->recorded.size(), 2u);
    EXPECT_EQ(recorder->recorded[1].second, AcceptedSuggestionSource::capturedTab);
}

TEST_F(KeystrokeRoadTest, TypingTheNextCharacterAdvancesTheGhostTextWithoutReadingTheField) {
    typeUntilSuggested();
    const std::string shown = ghostText();
    ASSERT_GE(shown.size(), 2u);

    host()->clearRequests();
    renders.clear();
    type(std::u16string(1, static_cast<char16_t>(shown[0])));
    EXPECT_EQ(field(), "Thanks for the upd" + shown.substr(0, 1));
    // The rest of the suggestion, with any words it reveals once one is complete.
    ASSERT_FALSE(renders.empty());
    EXPECT_TRUE(renders.front().suggestionText.starts_with(shown.substr(1))) << renders.front().suggestionText;
    EXPECT_EQ(renders.front().requestsBefore, 0u) << "the ghost text moved before any read";
    EXPECT_TRUE(ghostText().starts_with(shown.substr(1))) << ghostText();
    // The refresh that followed read the field once: focused element, value, selected range,
    // caret bounds, position and size.
    EXPECT_EQ(host()->requests().size(), 6u);
}

TEST_F(KeystrokeRoadTest, ACharacterThatDoesNotContinueTheSuggestionWithdrawsIt) {
    typeUntilSuggested();
    const std::string shown = ghostText();
    const uint64_t shownPanel = visiblePanel()->identifier;
    const char16_t other = shown[0] == 'q' ? u'z' : u'q';
    renders.clear();
    type(std::u16string(1, other));
    EXPECT_EQ(field(), "Thanks for the upd" + std::string(1, static_cast<char>(other)));
    const auto orderings = desktop.panelOrderings();
    EXPECT_TRUE(std::find(orderings.begin(), orderings.end(), desktop::PanelOrdering{.panel = shownPanel, .front = false}) !=
                orderings.end())
        << "the ghost text was taken down";
    for (const auto& render : renders) EXPECT_NE(render.suggestionText, shown.substr(1));
    if (visiblePanel()) {
        EXPECT_NE(ghostText(), shown.substr(1)) << "the old suggestion does not stay";
    }
}

TEST_F(KeystrokeRoadTest, TabAcceptsWithoutReadingTheFieldWhenTheProofInHandServes) {
    typeUntilSuggested();
    const std::vector<std::string> units = renders.back().acceptanceUnits;

    host()->clearRequests();
    std::optional<size_t> requestsBeforeTyping;
    stack.output->willInject = [this, &requestsBeforeTyping] { requestsBeforeTyping = host()->requests().size(); };
    press(tabKey, 0, u"\t");
    stack.output->willInject = nullptr;
    ASSERT_TRUE(requestsBeforeTyping) << "nothing was typed";
    EXPECT_EQ(*requestsBeforeTyping, 0u);
    EXPECT_EQ(field(), "Thanks for the upd" + units.front());
    EXPECT_EQ(recorder->recorded.size(), 1u);
}

TEST_F(KeystrokeRoadTest, ShiftTabOverASuggestionIsTheAppsOwnKey) {
    typeUntilSuggested();
    ASSERT_TRUE(stack.gate->hasVisibleAcceptance(process));

    const size_t deliveredBefore = system.deliveredEvents(process).size();
    press(tabKey, shiftFlag, u"\t");
    EXPECT_TRUE(recorder->recorded.empty());
    const auto delivered = system.deliveredEvents(process);
    EXPECT_TRUE(std::any_of(delivered.begin() + static_cast<std::ptrdiff_t>(deliveredBefore), delivered.end(),
                            [](const eventservices::Event& event) {
                                return event.type() == eventservices::EventType::keyDown &&
                                       event.integerField(eventservices::EventField::keyCode) == tabKey;
                            }));
    EXPECT_EQ(field(), "Thanks for the upd\t");
}

TEST_F(KeystrokeRoadTest, TheSameDeskTwiceGivesTheSameTexts) {
    const auto run = [this] {
        std::vector<std::string> texts;
        type(u"Thanks for the upd");
        texts.push_back(ghostText());
        press(tabKey, 0, u"\t");
        texts.push_back(field());
        texts.push_back(ghostText());
        return texts;
    };
    const std::vector<std::string> first = run();
    ASSERT_FALSE(first[0].empty()) << "no ghost text";

    // Select all and delete: the field is empty again.
    press(0, KeyboardModifierFlags::command.rawValue, u"a");
    press(51, 0, u"\x7f");
    ASSERT_EQ(field(), "");
    EXPECT_EQ(run(), first);
}

}  // namespace
}  // namespace corvaline::keystroke_road
