#pragma once

#include "Apps/GoogleDocs/Core/State/GoogleDocsDraftTruthSession.h"
#include "InputEvents/Implementation/HostTextMutationCaptureFence.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace corvaline::testing {

using CaptureFence = HostTextMutationCaptureFence;

// The capture fence is process-wide: every journal under test gets a process of its own.
inline int32_t freshDocsProcessIdentifier() {
    static std::atomic<int32_t> next{400'000};
    return next.fetch_add(1);
}

// The event tap captures a keystroke; the answer is its generation.
inline uint64_t captureKeystroke(int32_t process) { return CaptureFence::State::recordMutation(process); }

// The browser was handed, and the runtime resolved, every keystroke captured so far.
inline void settleHost(int32_t process) {
    const auto captured = CaptureFence::snapshot(process).capturedGeneration;
    if (!captured) return;
    for (uint64_t generation = 1; generation <= *captured; ++generation) {
        CaptureFence::recordHostDelivery(generation, process);
        CaptureFence::recordRuntimeResolution(generation, process);
    }
}

inline SuggestionSurfaceState docsSurface(std::string surfaceID, std::string draft) {
    SuggestionSurfaceState surface;
    surface.surfaceID = std::move(surfaceID);
    surface.revisionId = 1;
    surface.draft = std::move(draft);
    return surface;
}

// A Chrome journal over one document of its own process, fed the way the runtime feeds it.
struct ScriptedDocsJournal {
    // The journal's id counters may start elsewhere than at 1; the process is a fresh one
    // unless given.
    explicit ScriptedDocsJournal(uint64_t nextMutationID = 1, uint64_t nextInjectedSegmentID = 1,
                                 std::optional<int32_t> processIdentifier = std::nullopt)
        : process(processIdentifier.value_or(freshDocsProcessIdentifier())),
          scope{.opaqueID = "chrome:" + std::to_string(process) + ":doc:t.0:1",
                .expectedDocumentID = "doc",
                .expectedDocumentTabID = "t.0",
                .browserKind = GoogleDocsBrowserKind::chrome,
                .processIdentifier = process},
          journal(GoogleDocsBrowserKind::chrome, nextMutationID, nextInjectedSegmentID) {}

    // A surface-proof refresh: the scope with the fences as they are now.
    void refresh() {
        const auto now = CaptureFence::snapshot(process);
        journal.begin(scope, now.capturedGeneration, now.runtimeResolutionGeneration, true);
    }

    // A verified read offered back to the journal with the snapshot taken before it.
    bool adopt(const std::string& draft, std::optional<GoogleDocsSelectionProjectionAnchor> anchor = std::nullopt,
               GoogleDocsDraftSource source = GoogleDocsDraftSource::verifiedAXDocumentText) {
        return journal.reconcile(journal.snapshot(), docsSurface(surfaceID, draft), source, anchor);
    }

    // A refresh followed by an adopted first read.
    void start(const std::string& draft, std::optional<GoogleDocsSelectionProjectionAnchor> anchor = std::nullopt) {
        refresh();
        adopt(draft, std::move(anchor));
    }

    // A keystroke: captured, begun, journaled, then handed to the browser and resolved.
    uint64_t type(const GoogleDocsDraftMutation& mutation, bool settles = true) {
        const uint64_t generation = captureKeystroke(process);
        journal.begin(scope, generation, generation, false);
        journal.record(mutation, generation);
        if (settles) settleHost(process);
        return generation;
    }
    uint64_t type(std::string text, bool settles = true) {
        return type(GoogleDocsDraftMutation::insert(std::move(text)), settles);
    }

    int32_t process;
    GoogleDocsDraftTruthScope scope;
    std::string surfaceID = "googleDocs.chrome:doc:t.0:100x200x816x1056";
    GoogleDocsDraftTruthSession journal;
};

}  // namespace corvaline::testing
