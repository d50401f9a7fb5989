#pragma once

// A product pipeline for the coordinator's tests: settable read state, scripted results and
// decisions, and a record of every call.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Application/Runtime/Pipeline/RuntimeAutocompletePipeline.h"

namespace corvaline::coordinator_testing {

// An app's surface product contract, reduced to what a test tells apart.
struct TestProductContract {
    std::string label;
    bool operator==(const TestProductContract&) const = default;
};

// The element a root provider hands out; the coordinator never looks inside.
struct TestRoot {
    int32_t processIdentifier = 0;
    bool operator==(const TestRoot&) const = default;
};

class FakeRuntimePipeline final : public RuntimeAutocompletePipeline<TestProductContract> {
public:
    using ProductContract = TestProductContract;
    using Command = AutocompleteSurfaceRefreshCommand;

    AutocompleteReadScope scope = AutocompleteReadScope::fullContext;
    uint64_t readRequestGeneration = 0;
    std::optional<AutocompleteFullContextRecoveryObligation> obligation;
    std::optional<SuggestionSurfaceState> surfaceProof;
    WritingProjectionLeaseExpirationHandler leaseExpirationHandler;
    int leaseExpirationHandlerInstallations = 0;
    std::optional<WritingProjectionLeaseRevalidationRequirement> requiredRevalidation;
    bool defersSurfaceProofRefresh = false;

    // Answered in order; once spent, `applied`/`proceed`.
    std::deque<RuntimeAutocompletePipelineMutationResult> updateResults;
    std::deque<RuntimeAutocompletePipelineMutationResult> refreshResults;
    std::deque<std::optional<Command>> textDecisions, missingDecisions, placementDecisions, geometryDecisions;

    struct Update {
        Contracts contracts;
        std::optional<SuggestionInteraction> interaction;
        std::optional<RuntimeHostTextMutationCommitFence> commitFence;
    };
    struct Refresh {
        SuggestionSurfaceState surface;
        StableWritingProjectionRefreshPolicy policy;
        std::optional<RuntimeHostTextMutationCommitFence> commitFence;
    };
    std::vector<Update> updates;
    std::vector<Refresh> refreshes;
    std::vector<std::string> calls;

    AutocompleteReadScope preferredReadScope() const override { return scope; }
    uint64_t fullContextReadRequestGeneration() const override { return readRequestGeneration; }
    std::optional<AutocompleteFullContextRecoveryObligation> fullContextRecoveryObligation() const override {
        return obligation;
    }
    std::optional<SuggestionSurfaceState> currentSurfaceProof() const override { return surfaceProof; }
    void setWritingProjectionLeaseExpirationHandler(WritingProjectionLeaseExpirationHandler handler) override {
        leaseExpirationHandler = std::move(handler);
        ++leaseExpirationHandlerInstallations;
    }
    bool writingProjectionLeaseRevalidationIsRequired(const WritingProjectionLeaseRevalidationRequirement& requirement) override {
        return requiredRevalidation == requirement;
    }

    Async<RuntimeAutocompletePipelineMutationResult> update(Contracts contracts, std::optional<SuggestionInteraction> interaction,
                                                            std::optional<RuntimeHostTextMutationCommitFence> commitFence,
                                                            ShouldApply shouldApply) override {
        calls.push_back("update");
        if (!shouldApply()) co_return RuntimeAutocompletePipelineMutationResult::skipped;
        updates.push_back(Update{std::move(contracts), std::move(interaction), std::move(commitFence)});
        co_return next(updateResults);
    }
    Async<RuntimeAutocompletePipelineMutationResult> refreshSurface(
        SuggestionSurfaceState surface, StableWritingProjectionRefreshPolicy policy,
        std::optional<RuntimeHostTextMutationCommitFence> commitFence, ShouldApply shouldApply) override {
        calls.push_back("refreshSurface");
        if (!shouldApply()) co_return RuntimeAutocompletePipelineMutationResult::skipped;
        refreshes.push_back(Refresh{std::move(surface), policy, std::move(commitFence)});
        co_return next(refreshResults);
    }
    bool shouldDeferSurfaceProofRefreshForPendingTextMutation() override { return defersSurfaceProofRefresh; }
    Async<void> beginSurfaceProofRefresh(ShouldApply) override {
        calls.push_back("beginSurfaceProofRefresh");
        co_return;
    }
    Async<std::optional<Command>> textMutationSurfaceReadDecision(SuggestionSurfaceState, std::optional<std::string>,
                                                                  std::string, std::optional<RuntimeHostTextMutationCommitFence>,
                                                                  ShouldApply) override {
        calls.push_back("textMutationSurfaceReadDecision");
        co_return next(textDecisions);
    }
    Async<std::optional<Command>> surfaceReadMissingDecision(std::optional<std::string>, std::string,
                                                             std::optional<RuntimeHostTextMutationCommitFence>,
                                                             ShouldApply) override {
        calls.push_back("surfaceReadMissingDecision");
        co_return next(missingDecisions);
    }
    Async<std::optional<Command>> placementReadinessDecision(SuggestionSurfaceState, std::optional<std::string>, std::string,
                                                             std::optional<RuntimeHostTextMutationCommitFence>,
                                                             ShouldApply) override {
        calls.push_back("placementReadinessDecision");
        co_return next(placementDecisions);
    }
    Async<std::optional<Command>> geometryStabilityDecision(std::optional<SuggestionSurfaceState>, SuggestionSurfaceState,
                                                            std::optional<std::string>, std::string,
                                                            std::optional<RuntimeHostTextMutationCommitFence>,
                                                            ShouldApply) override {
        calls.push_back("geometryStabilityDecision");
        co_return next(geometryDecisions);
    }

private:
    static RuntimeAutocompletePipelineMutationResult next(std::deque<RuntimeAutocompletePipelineMutationResult>& script) {
        if (script.empty()) return RuntimeAutocompletePipelineMutationResult::committed;
        RuntimeAutocompletePipelineMutationResult result = script.front();
        script.pop_front();
        return result;
    }
    static std::optional<Command> next(std::deque<std::optional<Command>>& script) {
        if (script.empty()) {
            return Command{.action = AutocompleteSurfaceRefreshAction::proceed,
                           .retryTiming = AutocompleteSurfaceRefreshRetryTiming::normal};
        }
        std::optional<Command> command = script.front();
        script.pop_front();
        return command;
    }
};

}  // namespace corvaline::coordinator_testing
