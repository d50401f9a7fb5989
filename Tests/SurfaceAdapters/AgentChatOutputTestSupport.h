#pragma once

// A composer app launched on the simulated desktop and in front, with one output executor over
// it and the hand-off's commits recorded: what the agent-chat executor tests share.

#include "Accessibility/AXUIElement.h"
#include "Platform/Accessibility/AXRequests.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/EventServices/SimulatedInputSystem.h"
#include "SuggestionHandoff/SuggestionAuthorizedInjection.h"
#include "SuggestionHandoff/SuggestionDisplayPlan.h"
#include "SuggestionHandoff/SuggestionInjectionPostAuthorization.h"
#include "SuggestionHandoff/SuggestionInjectionResult.h"
#include "SuggestionHandoff/SuggestionRenderCommit.h"

#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::testing {

class AgentChatOutputTest : public SurfaceAdapterTest {
protected:
    // Launches the fixture and brings it to the front. With `refuseCaretMoves` its focused
    // live field refuses every set of its selected range, as a composer that keeps its own caret does.
    void launch(std::string_view fixture, bool refuseCaretMoves = false) {
        std::ifstream file(accessibilityFixture(fixture));
        std::stringstream json;
        json << file.rdbuf();
        std::string text = json.str();
        if (refuseCaretMoves) {
            const auto at = text.find("\"focused\": true}");
            ASSERT_NE(at, std::string::npos);
            text.insert(at, R"("refuseSets": {"AXSelectedTextRange": "cannotComplete"}, )");
        }
        processIdentifier = desktop.launchFromJSON(text);
        host = desktop.accessibility();
        desktop.activate(processIdentifier);
    }

    AXUIElement root() const { return AXUIElement::application(processIdentifier); }
    AXUIElement element(std::string_view id) const { return host->element(processIdentifier, id); }
    std::optional<AXUIElement> liveRoot() const {
        return rootPresent ? std::optional<AXUIElement>(root()) : std::nullopt;
    }

    void setText(std::string_view id, std::string text) {
        ASSERT_EQ(ax::setAttributeValue(element(id), "AXValue", ax::Value::string(std::move(text))), ax::success);
    }
    std::string fieldText() const {
        const auto field = desktop.focusedField(processIdentifier);
        return field ? field->text : std::string();
    }

    // The sets of a selected range made of `id` since the last clear, with their timeouts.
    std::vector<float> caretMoves(std::string_view id) const {
        std::vector<float> timeouts;
        for (const auto& request : host->requests()) {
            if (request.kind == ax::SimulatedRequestKind::setValue && request.elementId == id &&
                request.attribute == "AXSelectedTextRange") {
                timeouts.push_back(request.timeoutSeconds);
            }
        }
        return timeouts;
    }

    static SuggestionDisplayPlan planFor(const SuggestionSurfaceState& surface, const std::string& suggestion) {
        const auto token = *SuggestionAcceptanceToken::make(3, surface.surfaceID, surface.revisionId, 1, suggestion);
        return *SuggestionDisplayPlan::make(
            3, surface.surfaceID, surface.revisionId, surface.draft, suggestion, {suggestion}, 20,
            SuggestionAcceptanceCaptureContract{.token = token,
                                                .dispatchReadiness = SuggestionAcceptanceDispatchReadiness::ready});
    }
    static SuggestionSurfaceState projected(SuggestionSurfaceState surface) {
        surface.proofKind = SuggestionSurfaceProofKind::projected;
        return surface;
    }

    // Records every commit call; the handler runs the step it is given, as the coordinator does.
    std::shared_ptr<SuggestionRenderCommit> recordingCommit() {
        return std::make_shared<SuggestionRenderCommit>(
            [this](const SuggestionSurfaceState& proof, const auto& physicalShow, const auto&) {
                calls.push_back("show");
                return physicalShow() ? SuggestionRenderResult::rendered(proof) : SuggestionRenderResult::rejected();
            },
            [this](const SuggestionRenderRejectionReason& reason, const auto& physicalClear) {
                calls.push_back("reject:" + reason.rawValue());
                physicalClear();
                return SuggestionRenderResult::rejected(reason);
            },
            [this](const SuggestionSurfaceState& proof, const auto& physicalClear) {
                calls.push_back("placementChanged");
                physicalClear();
                return SuggestionRenderResult::placementChanged(proof);
            });
    }
    std::shared_ptr<SuggestionClearCommit> clearCommit() {
        return std::make_shared<SuggestionClearCommit>([this](const auto& physicalClear) {
            calls.push_back("clear");
            physicalClear();
            return true;
        });
    }

    template <class T>
    T run(std::function<Async<T>()> body) {
        auto task = Task<T>::start(std::move(body));
        executor.runUntilIdle();
        return task.result();
    }

    template <class Executor>
    SuggestionRenderResult render(Executor& output, const SuggestionDisplayPlan& plan,
                                  const SuggestionSurfaceState& proof) {
        auto commit = recordingCommit();
        return run<SuggestionRenderResult>(
            [&]() -> Async<SuggestionRenderResult> { co_return co_await output.render(plan, proof, commit); });
    }
    template <class Executor>
    bool clearSuggestion(Executor& output, std::optional<std::string> surfaceID) {
        auto commit = clearCommit();
        return run<bool>([&]() -> Async<bool> { co_return co_await output.clearSuggestion(surfaceID, commit); });
    }
    template <class Executor>
    SuggestionInjectionResult inject(
        Executor& output, const SuggestionSurfaceState& proof,
        const SuggestionSurfaceState& rendered, const std::string& text,
        std::shared_ptr<const SuggestionInjectionPostAuthorization> authorization,
        std::function<bool()> shouldContinue = [] { return true; }) {
        const auto injection =
            *SuggestionAuthorizedInjection::make(3, proof.surfaceID, proof.revisionId, 1, text, text);
        auto result = run<SuggestionInjectionResult>([&]() -> Async<SuggestionInjectionResult> {
            co_return co_await output.inject(injection, proof, rendered, authorization, shouldContinue);
        });
        EXPECT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        return result;
    }

    // To the app's process, while `current` says the acceptance still holds.
    std::shared_ptr<const SuggestionInjectionPostAuthorization> toApp(bool current = true) {
        return SuggestionInjectionPostAuthorization::withUncheckedDestinationAndPasteboard(
            SuggestionKeyboardEventPostDestination::processIdentifier(processIdentifier),
            [current](const auto& step) { return current && step(); });
    }
    size_t postings() const { return eventservices::SimulatedInputSystem::shared().postings().size(); }
    size_t visiblePanels() const { return desktop.visiblePanels().size(); }

    int32_t processIdentifier = 0;
    bool rootPresent = true;
    std::shared_ptr<ax::SimulatedAccessibilityHost> host;
    std::vector<std::string> calls;
};

}  // namespace corvaline::testing
