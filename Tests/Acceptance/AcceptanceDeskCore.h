#pragma once

// The whole application on the simulated desktop: the object graph the entry builds, in a
// temporary XDG tree where onboarding is completed and the model release is installed, started
// by the entry through the orchestrator's start road on virtual time until input runs. The engine is the
// shared one over the scripted backend, answering from a model script (prompt ending → answer),
// so every ghost text is exact. Free of the test framework, so the keystroke benchmark builds
// the same desk.
//
// This header names the graph's objects and the desktop's only by declaration, so that each of
// the desk's own sources compiles just the part of the application it drives (the desktop and
// its input, the entry, the home and engine). Tests include AcceptanceDesk.h, which brings in all
// of it.

#include "Tests/Acceptance/ApplicationGraph.h"

#include "Platform/Accessibility/AXGeometry.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Model/ScriptedInferenceBackend.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {
class InferenceEngine;
}  // namespace corvaline

namespace corvaline::ax {
class SimulatedAccessibilityHost;
}  // namespace corvaline::ax

namespace corvaline::desktop {
struct PanelRecord;
class SimulatedDesktop;
class SimulatedWorld;
}  // namespace corvaline::desktop

namespace corvaline::acceptance {

std::filesystem::path fixturesDirectory();

// The caret of a focused live field and the field it sits in.
struct FocusedField {
    std::string elementId;
    std::string text;
    ax::Range selection;
    std::optional<ax::Rect> caret;  // screen coordinates, y down
};

class AcceptanceDesk final {
public:
    // The scripted engine answers from the model scripts; the real one is the n-gram engine over
    // the installed release.
    enum class Engine { scripted,
                        real };

    // The XDG tree, the model release and the settings are made once per process, on the
    // executor of the first desk.
    explicit AcceptanceDesk(TestExecutor& executor, Engine engine = Engine::scripted);
    ~AcceptanceDesk();
    AcceptanceDesk(const AcceptanceDesk&) = delete;
    AcceptanceDesk& operator=(const AcceptanceDesk&) = delete;

    desktop::SimulatedDesktop& desktop() const;
    std::shared_ptr<ax::SimulatedAccessibilityHost> host() const;
    const std::shared_ptr<ScriptedInferenceBackend>& backend() const { return backend_; }
    ApplicationGraph& graph() { return *graph_; }

    // Loads a world (a file under Worlds/) with every application under a fresh process
    // identifier, so the process-wide fence tables never meet an earlier test's apps.
    void loadWorld(const std::filesystem::path& file);
    const std::shared_ptr<desktop::SimulatedWorld>& world() const { return world_; }
    // The process of the world's application of that name; throws for an unknown one.
    int32_t process(std::string_view name) const;
    // Shows another page of an application, as a click on its tab button does.
    bool selectPage(std::string_view name, size_t page);
    // Loads an application fixture (relative to the fixtures directory) under a fresh process
    // identifier, beside the world's.
    int32_t launch(const std::filesystem::path& fixture);
    // Brings the application to the front, as a click on its window does.
    void activate(int32_t process);
    // Adds a model script's answers to the engine's.
    void addModelScript(const std::filesystem::path& file);

    // Builds the graph with the entry's own function and runs the start road until input runs;
    // false when it does not.
    bool start();

    // Lets the tap thread and the main executor run until both are idle, with the timers of the
    // next `horizonNanoseconds`.
    bool settle(uint64_t horizonNanoseconds = 300'000'000);
    bool type(std::u16string_view text);
    bool press(uint16_t keyCode, uint64_t flags, std::u16string_view characters);
    // A left click at a point of the screen (top left, y down), as a person moving to a field.
    bool click(double x, double y);

    // The focused field of the application, and the caret's rectangle when it is collapsed.
    std::optional<FocusedField> focusedField(int32_t process) const;
    // Empties the focused field, so a draft can be typed into it from its start.
    void emptyFocusedField(int32_t process);
    std::optional<desktop::PanelRecord> visiblePanel() const;
    std::string ghostText() const;

    // Accessibility requests since the last clear, on the application's elements.
    size_t requestCount(int32_t process) const;
    size_t requestCount(int32_t process, std::string_view elementId) const;

private:
    TestExecutor& executor_;
    std::shared_ptr<ScriptedInferenceBackend> backend_ = ScriptedInferenceBackend::make();
    std::vector<ScriptedInferenceAnswer> answers_;
    std::shared_ptr<InferenceEngine> previousEngine_;
    std::optional<ApplicationGraph> graph_;
    std::shared_ptr<desktop::SimulatedWorld> world_;
    std::filesystem::path worldCopy_;
};

}  // namespace corvaline::acceptance
