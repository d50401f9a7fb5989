#pragma once

// Google Docs in Safari on the simulated desktop, as the Safari output executor sees it: the
// document fixture with its live "Document content" field, a caret element that a delivery
// observer moves when a paste reaches Safari, the draft truth journal behind the executor's
// callbacks, a scripted acceptance gate with its pasteboard lease, and the user's clipboard.

#include "Apps/GoogleDocs/Safari/Output/GoogleDocsSafariClipboardPasteInjector.h"
#include "Apps/GoogleDocs/Safari/Output/GoogleDocsSafariOutputExecutor.h"
#include "InputEvents/Implementation/HostPhysicalInputCaptureFence.h"
#include "Platform/Core/Concurrency/Locked.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"
#include "Tests/Apps/GoogleDocs/GoogleDocsDraftTruthTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::testing {

// The acceptance's gate as the Tab capture gate would answer it.
struct ScriptedAcceptanceGate {
    bool current = true;       // authorize and canDispatchKeyboardEvent
    bool refusesPost = false;  // authorize refuses without running the step
    bool grantsLease = true;
    bool leaseCurrent = true;
    int leasesBegun = 0;
    int leasesFinished = 0;
};

inline std::shared_ptr<const SuggestionInjectionPostAuthorization> authorizationOf(
    const std::shared_ptr<ScriptedAcceptanceGate>& gate, int32_t process) {
    return std::make_shared<const SuggestionInjectionPostAuthorization>(
        SuggestionKeyboardEventPostDestination::processIdentifier(process),
        [gate](const SuggestionInjectionPostAuthorization::PostingStep& step) {
            return gate->current && !gate->refusesPost && step();
        },
        [gate] { return gate->current; },
        [gate]() -> std::optional<SuggestionProtectedPasteboardLease> {
            if (!gate->grantsLease) return std::nullopt;
            ++gate->leasesBegun;
            return SuggestionProtectedPasteboardLease{.isCurrentHandler = [gate] { return gate->leaseCurrent; },
                                                      .finishHandler = [gate] { ++gate->leasesFinished; }};
        });
}

// Records what it was asked to draw; refuses a placement without a font size, as the Docs
// overlay does.
class RecordingDocsOverlay final : public GoogleDocsGhostTextDisplaying {
public:
    std::optional<Show> prepareShow(std::string_view text, const SuggestionPlacement& placement) override {
        if (!placement.fontSize) return std::nullopt;
        return GoogleDocsGhostTextDisplaying::prepareShow(text, placement);
    }
    bool show(std::string_view text, const SuggestionPlacement& placement) override {
        if (!placement.fontSize) return false;
        shown = std::string(text);
        return true;
    }
    void hide() override {
        shown.reset();
        ++hides;
    }
    std::optional<std::string> shown;
    int hides = 0;
};

// Fields are public so that tables of cases can arrange them.
class SafariDocsOutputTest : public SurfaceAdapterTest {
public:
    static constexpr std::string_view surfaceID = "googleDocs.safari:1AbC_dEf-123:t.0";
    static constexpr double advance = 7;  // points per pasted character
    static constexpr auto pollInterval = std::chrono::milliseconds(16);

    SafariDocsOutputTest()
        : safari(desktop.launch(accessibilityFixture("GoogleDocs/Safari/document.json"))),
          journal(1, 1, safari) {
        desktop.activate(safari);
        journal.surfaceID = std::string(surfaceID);
        journal.start("Quarterly notes");
        desktop::Pasteboard::general()->setString("the user's clipboard");
        userClipboard = desktop::Pasteboard::general()->items();
        // The caret element follows a paste once Safari has taken it: on the key-up, after the
        // key-down pasted into the field.
        eventservices::SimulatedInputSystem::shared().setDeliveryObserver(
            [caret = caret, mover = mover](int32_t process, const eventservices::Event& event) {
                if (event.type() != eventservices::EventType::keyUp ||
                    (event.flags() & eventservices::EventFlag::command) == 0) {
                    return;
                }
                const auto pasted = desktop::Pasteboard::general()->string().value_or("");
                const auto move = mover->withLock([](auto& function) { return function; });
                caret->withLock([&](SuggestionRect& rect) { rect = move(rect, pasted); });
                (void)process;
            });
        output = makeExecutor();
    }

    ~SafariDocsOutputTest() override {
        EXPECT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        eventservices::SimulatedInputSystem::shared().setDeliveryObserver(nullptr);
        settleHost(safari);
    }

    std::shared_ptr<GoogleDocsSafariOutputExecutor> makeExecutor(
        GoogleDocsSafariPostPasteProofConfiguration configuration = GoogleDocsSafariPostPasteProofConfiguration::shipped()) {
        GoogleDocsSafariOutputExecutor::Callbacks callbacks{
            .processIdentifierProvider = [this] { return processIdentifier; },
            .livePlacementProvider =
                [this]() -> std::optional<GoogleDocsPlacementProof> {
                ++looks;
                if (onLook) onLook();
                if (!placementAvailable) return std::nullopt;
                return GoogleDocsPlacementProof{.surfaceID = placementSurfaceID.value_or(std::string(surfaceID)),
                                                .placement = placementAt(caret->withLock([](auto& rect) { return rect; }))};
            },
            .liveSurfaceProvider =
                [this](uint64_t revision) -> std::optional<SuggestionSurfaceState> {
                ++liveReads;
                auto surface = liveSurface(revision);
                if (!scriptedLiveReads.empty()) {
                    const auto next = scriptedLiveReads.front();
                    scriptedLiveReads.pop_front();
                    if (!next.found) return std::nullopt;
                    if (next.draft) surface.draft = *next.draft;
                }
                return surface;
            },
            .didInjectText =
                [this](const std::string& text, const std::string& surface) -> std::optional<uint64_t> {
                if (journalDeclines) return std::nullopt;
                return journal.journal.recordInjectedText(text, surface);
            },
            .didInject =
                [this](const SuggestionAuthorizedInjection&, const SuggestionSurfaceState&) {
                    ++didInjectCount;
                    if (releaseOnInject) releaseOnInject();
                },
            .onPostPasteProofFailed =
                [this](const std::string& surface, const std::string& reason, std::optional<uint64_t> id) {
                    rollbacks.push_back(reason);
                    if (id) journal.journal.rollbackInjectedText(*id, surface);
                },
            .onPostPasteProofSucceeded =
                [this](const std::string& surface, std::optional<uint64_t> id) {
                    ++consumptionProofs;
                    if (id) journal.journal.markInjectedTextHostConsumed(*id, surface);
                },
            .onPostPasteTransactionFinishedWithoutConsumptionProof =
                [this](const std::string&, uint64_t, const std::string& reason) { unprovenReports.push_back(reason); },
            .recordFontSizeProof =
                [this](const std::string&, const std::string& text, const SuggestionPlacement& before,
                       const SuggestionPlacement& after) {
                    fontSizeProofs.push_back({text, after.caretRect.x - before.caretRect.x});
                },
            .canInjectIntoSurface = [this](const SuggestionSurfaceState&) { return routes; },
        };
        return std::make_shared<GoogleDocsSafariOutputExecutor>(injector, overlay, std::move(callbacks), configuration);
    }

    SuggestionPlacement placementAt(const SuggestionRect& caretRect) const {
        return SuggestionPlacement{.composeFrame = {80, 160, 816.5, 1056},
                                   .caretRect = caretRect,
                                   .remainingInlineWidth = 400,
                                   .lineHeight = lineHeight,
                                   .fontName = "Arial",
                                   .fontSize = fontSizeKnown ? std::optional(14.6667) : std::nullopt};
    }

    // The field's text before the caret.
    std::string fieldDraft() const {
        const auto field = desktop.focusedField(safari);
        if (!field) return {};
        return field->text.substr(0, static_cast<size_t>(field->selection.location));
    }

    SuggestionSurfaceState liveSurface(uint64_t revision) const {
        SuggestionSurfaceState surface;
        surface.surfaceID = std::string(surfaceID);
        surface.revisionId = revision;
        surface.draft = fieldDraft();
        surface.placementReadiness = livePlacementReady ? SuggestionPlacementReadiness::ready(placementAt(
                                                              caret->withLock([](auto& rect) { return rect; })))
                                                        : SuggestionPlacementReadiness::retryableUnavailable();
        surface.canInject = true;
        return surface;
    }

    // The proof the hand-off holds: the document as it reads now.
    SuggestionSurfaceState proof(uint64_t revision = 1) const {
        auto surface = liveSurface(revision);
        surface.placementReadiness = SuggestionPlacementReadiness::ready(
            placementAt(caret->withLock([](auto& rect) { return rect; })));
        return surface;
    }

    static SuggestionAuthorizedInjection injectionOf(std::string text, std::string surface = std::string(surfaceID)) {
        return *SuggestionAuthorizedInjection::make(1, std::move(surface), 1, 1, text, text);
    }

    struct Acceptance {
        std::string text;
        std::optional<SuggestionSurfaceState> current{};   // proof() when absent
        std::optional<SuggestionSurfaceState> rendered{};  // the current proof when absent
        std::optional<std::string> injectionSurfaceID{};
        std::function<bool()> shouldContinue{};  // always when absent
    };

    Task<SuggestionInjectionResult> accept(Acceptance acceptance) {
        auto surface = acceptance.current.value_or(proof());
        auto rendered = acceptance.rendered.value_or(surface);
        auto injection = injectionOf(acceptance.text, acceptance.injectionSurfaceID.value_or(std::string(surfaceID)));
        auto authorization = authorizationOf(gate, safari);
        auto wanted = acceptance.shouldContinue ? std::move(acceptance.shouldContinue)
                                                : std::function<bool()>([] { return true; });
        return Task<SuggestionInjectionResult>::start([output = output, injection, surface, rendered, authorization, wanted] {
            return output->inject(injection, surface, rendered, authorization, wanted);
        });
    }

    Task<SuggestionInjectionResult> accept(std::string text, std::optional<SuggestionSurfaceState> current = std::nullopt,
                                           std::function<bool()> shouldContinue = nullptr) {
        return accept(Acceptance{.text = std::move(text), .current = std::move(current), .shouldContinue = std::move(shouldContinue)});
    }

    // Delivers what was posted, then lets the proof tasks look once per poll interval until they
    // end. Every turn's pastes reach Safari before virtual time moves on, as a paste lands well
    // within one poll interval.
    void runProofs(int maxIntervals = 20) {
        executor.runUntilIdle();
        ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        for (int interval = 0; interval < maxIntervals && !output->postPasteProofTasks().empty(); ++interval) {
            executor.advance(pollInterval);
            executor.runUntilIdle();
            ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
        }
    }

    // A paste whose caret never moves: it ends unproven and leaves a barrier.
    void leaveBarrier(const std::string& text) {
        setMover([](SuggestionRect rect, const std::string&) { return rect; });
        auto task = accept(text);
        runProofs();
        ASSERT_TRUE(task.isFinished());
        ASSERT_TRUE(output->unprovenPasteBarrier());
        setMover(followPaste);
    }

    static SuggestionRect followPaste(SuggestionRect rect, const std::string& pasted) {
        rect.x += advance * static_cast<double>(pasted.size());
        return rect;
    }

    void setMover(std::function<SuggestionRect(SuggestionRect, const std::string&)> move) {
        mover->withLock([&](auto& function) { function = std::move(move); });
    }

    struct FontSizeProof {
        std::string text;
        double advance;
        bool operator==(const FontSizeProof&) const = default;
    };

    int32_t safari;
    ScriptedDocsJournal journal;
    std::vector<desktop::PasteboardItem> userClipboard;

    SuggestionRect startCaret{300, 200, 1, 20};
    std::shared_ptr<Locked<SuggestionRect>> caret = std::make_shared<Locked<SuggestionRect>>(startCaret);
    std::shared_ptr<Locked<std::function<SuggestionRect(SuggestionRect, const std::string&)>>> mover =
        std::make_shared<Locked<std::function<SuggestionRect(SuggestionRect, const std::string&)>>>(followPaste);
    double lineHeight = 20;
    bool fontSizeKnown = true;

    std::shared_ptr<ScriptedAcceptanceGate> gate = std::make_shared<ScriptedAcceptanceGate>();
    std::optional<int32_t> processIdentifier = safari;
    bool placementAvailable = true;
    std::optional<std::string> placementSurfaceID;
    bool livePlacementReady = true;
    bool routes = true;
    bool journalDeclines = false;
    // The next live reads, in turn; then the document as it is.
    struct ScriptedRead {
        bool found = true;
        std::optional<std::string> draft{};  // the document's own when absent
    };
    std::deque<ScriptedRead> scriptedLiveReads;
    std::function<void()> onLook;
    std::function<void()> releaseOnInject;

    int looks = 0;
    int liveReads = 0;
    int didInjectCount = 0;
    int consumptionProofs = 0;
    std::vector<std::string> rollbacks;
    std::vector<std::string> unprovenReports;
    std::vector<FontSizeProof> fontSizeProofs;

    std::shared_ptr<GoogleDocsSafariClipboardPasteInjector> injector =
        std::make_shared<GoogleDocsSafariClipboardPasteInjector>();
    std::shared_ptr<RecordingDocsOverlay> overlay = std::make_shared<RecordingDocsOverlay>();
    std::shared_ptr<GoogleDocsSafariOutputExecutor> output;
};

}  // namespace corvaline::testing
