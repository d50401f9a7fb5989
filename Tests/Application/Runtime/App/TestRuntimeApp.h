#pragma once

// An app of the native runtime whose every answer a test sets: its reads, its product, its host
// and its keys. Unset, each answers as the runtime's defaults do; the product makes a plain
// contract of the read's surface.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Application/Runtime/App/RuntimeApp.h"

namespace corvaline::testing {

class TestRuntimeApp : public RuntimeApp {
public:
    using Resolution = NativeAppTextMutationProjectionResolution;

    std::function<Async<ContractsReadResult>(std::optional<AXUIElement> root, uint64_t revisionId)> contracts;
    std::function<std::optional<SuggestionSurfaceState>(const std::optional<AXUIElement>& root, uint64_t revisionId)> surface;
    std::function<RuntimeAppWriting(const Contracts& contracts, const std::optional<SuggestionInteraction>& interaction)> writing;
    std::function<std::optional<AXUIElement>(int32_t processIdentifier)> rootFor;
    std::function<void(std::optional<int32_t> processIdentifier)> onActiveProcess;
    std::function<bool(int32_t processIdentifier)> observationIsCurrent;
    std::function<bool(int32_t processIdentifier)> observationCanAdvance;
    std::function<AXHostAccessibilityBridgeActivationReport(const AXUIElement& root, int32_t processIdentifier)> bridge;
    std::function<bool(const KeystrokeEvent& event)> unsupportedEndsSuggestion;
    SuggestionKeystrokeUnsupportedProjectionBehavior unsupported = SuggestionKeystrokeUnsupportedProjectionBehavior::preserveSurface;
    std::function<void(const Resolution& resolution)> onResolution;
    AppOutputExecutor output;

    // The contract the runtime's tests make of a read: the surface's draft after an empty prefix.
    static WritingAutocompleteContract plainContract(const SuggestionSurfaceState& surface) {
        return WritingAutocompleteContract({.surfaceID = surface.surfaceID,
                                            .revisionId = surface.revisionId,
                                            .surroundingContextObservationRevision = surface.surroundingContextObservationRevision,
                                            .promptPrefix = "",
                                            .promptCapacityFallback = std::nullopt,
                                            .promptProjectionConstraints = WritingPromptProjectionConstraints::unrestricted,
                                            .promptUserDraft = surface.draft,
                                            .userDraft = surface.draft});
    }

    Async<ContractsReadResult> readContracts(std::optional<AXUIElement> root, uint64_t revisionId) override {
        if (contracts) co_return co_await contracts(std::move(root), revisionId);
        co_return ContractsReadResult::unavailable(true, "testAppReadsNothing");
    }
    std::optional<SuggestionSurfaceState> readSuggestionSurface(const std::optional<AXUIElement>& root,
                                                                uint64_t revisionId) override {
        return surface ? surface(root, revisionId) : std::nullopt;
    }
    AppOutputExecutor outputExecutor() const override { return output; }
    RuntimeAppWriting writingContract(const Contracts& read, const std::optional<SuggestionInteraction>& interaction) override {
        if (writing) return writing(read, interaction);
        return RuntimeAppWriting::available(plainContract(read.suggestionSurface));
    }
    std::optional<AXUIElement> root(int32_t processIdentifier) override {
        return rootFor ? rootFor(processIdentifier) : RuntimeApp::root(processIdentifier);
    }
    void activeProcessDidChange(std::optional<int32_t> processIdentifier) override {
        if (onActiveProcess) onActiveProcess(processIdentifier);
    }
    bool hostObservationIsCurrent(int32_t processIdentifier) const override {
        return !observationIsCurrent || observationIsCurrent(processIdentifier);
    }
    bool hostObservationCanAdvanceAfterTextMutation(int32_t processIdentifier) const override {
        return observationCanAdvance && observationCanAdvance(processIdentifier);
    }
    AXHostAccessibilityBridgeActivationReport activateHostAccessibilityBridge(const AXUIElement& root,
                                                                              int32_t processIdentifier) override {
        return bridge ? bridge(root, processIdentifier) : AXHostAccessibilityBridgeActivationReport{};
    }
    bool unsupportedTextMutationBoundary(const KeystrokeEvent& event) const override {
        return unsupportedEndsSuggestion && unsupportedEndsSuggestion(event);
    }
    SuggestionKeystrokeUnsupportedProjectionBehavior unsupportedProjectionBehavior(const KeystrokeEvent&) const override {
        return unsupported;
    }
    void textMutationProjectionDidResolve(const Resolution& resolution) override {
        if (onResolution) onResolution(resolution);
    }
};

}  // namespace corvaline::testing
