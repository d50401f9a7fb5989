#pragma once

#include "Accessibility/AXUIElement.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexNativeMacInteractionSurfaceSession.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureStore.h"
#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"
#include "InputEvents/Models/PointerEvent.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/EventServices/SimulatedEventHost.h"
#include "Tests/Apps/OpenAIDesktop/Codex/CodexTranscriptTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace corvaline::testing {

// A Codex thread with one reply whose middle words the user selects, the selected-text overlay
// with its "Add to chat" button at (200, 300, 90, 28), and the comment popup that the app opens
// when the button is pressed (hidden until `showCommentPopup`).
class CodexReplySelectionTest : public CodexTranscriptTest {
public:
    using Session = CodexNativeMacInteractionSurfaceSession;

    CodexReplySelectionTest() {
        load("codex-reply-selection.json");
        eventservices::SimulatedEventHost::shared().reset();
    }
    ~CodexReplySelectionTest() override { eventservices::SimulatedEventHost::shared().reset(); }

    // The selection between two of the web area's markers ("r1", "r2": "the time stamp").
    void select(std::string start, std::string end) {
        host->setAttribute(processIdentifier, "webArea", "AXSelectedTextMarkerRange",
                           ax::Answer::of(ax::Value::textMarkerRange(
                               ax::TextMarkerRange{ax::TextMarker{std::move(start)}, ax::TextMarker{std::move(end)}})));
    }
    void showCommentPopup() {
        setBool("application", "AXCommentPopupShown", true);
        host->setAttribute(processIdentifier, "application", "AXFocusedUIElement",
                           ax::Answer::of(ax::Value::element(element("editor"))));
    }
    std::optional<AXUIElement> root() const { return host->applicationElement(processIdentifier); }

    // A pointer event of the app as the ordered stream hands it over; a press takes a captured
    // and resolved physical-input snapshot of its own.
    PointerEventObservation pointer(PointerEventPhase phase, uint64_t sequence, uint64_t gesture,
                                    std::optional<int64_t> mouseEventNumber, double x = 300, double y = 210,
                                    int64_t clickCount = 1) const {
        std::optional<HostPhysicalInputCaptureFence::Snapshot> physical;
        if (phase == PointerEventPhase::down) {
            physical = HostPhysicalInputCaptureFence::State::recordCapture(processIdentifier);
            HostPhysicalInputCaptureFence::State::recordDispositionResolved(processIdentifier);
        }
        return PointerEventObservation(phase, processIdentifier, PointerEventButton::primary, false, clickCount,
                                       sequence, gesture, mouseEventNumber, PointerEventScreenLocation{x, y},
                                       HostFocusBoundaryCaptureFence::snapshot(processIdentifier), physical);
    }
    static void holdPrimaryButton(bool down) {
        eventservices::SimulatedEventHost::shared().setMouseButtonDown(eventservices::MouseButton::left, down);
    }

    // Runs the main executor and waits for the capture worker until neither has work left.
    void drain() {
        for (int round = 0; round < 10000; ++round) {
            executor.runUntilIdle();
            ASSERT_TRUE(Session::captureWorkers()->waitUntilIdle(std::chrono::seconds(10)));
            if (!executor.hasReadyJobs()) return;
        }
        ADD_FAILURE() << "the executor never became idle";
    }
    // Drains and moves virtual time timer by timer until `done`; false when nothing is left to run.
    template <class Predicate>
    bool runUntil(Predicate&& done, int maxTimers = 10000) {
        drain();
        for (int timer = 0; timer < maxTimers && !done(); ++timer) {
            if (!executor.advanceToNextTimer()) {
                drain();
                if (!done() && !executor.hasReadyJobs()) return false;
                continue;
            }
            drain();
        }
        return done();
    }
    std::chrono::nanoseconds elapsedSince(uint64_t start) const {
        return std::chrono::nanoseconds(executor.uptimeNanoseconds() - start);
    }

    TestExecutor executor;
    std::shared_ptr<CodexResponseSelectionCaptureStore> store = std::make_shared<CodexResponseSelectionCaptureStore>();
    bool rootAvailable = true;
    std::shared_ptr<Session> session = std::make_shared<Session>(
        [this](int32_t process) -> std::optional<AXUIElement> {
            if (!rootAvailable || process != processIdentifier) return std::nullopt;
            return host->applicationElement(process);
        },
        store);
};

}  // namespace corvaline::testing
