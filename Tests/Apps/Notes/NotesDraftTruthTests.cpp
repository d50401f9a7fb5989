#include "Tests/Apps/Notes/NotesTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::NotesSurfaceTest;

constexpr uint16_t leftArrowKey = 123;

class NotesDraftTruthTest : public NotesSurfaceTest {
public:
    // The state the runtime shows after projecting a keystroke onto `previous`.
    static SuggestionSurfaceState projection(const SuggestionSurfaceState& previous, std::string draft) {
        SuggestionSurfaceState projected = previous;
        projected.projectionBaseDraft = previous.draft;
        projected.draft = std::move(draft);
        projected.proofKind = SuggestionSurfaceProofKind::projected;
        projected.placementReadiness = SuggestionPlacementReadiness::retryableUnavailable();
        return projected;
    }
    void project(const SuggestionSurfaceState& previous, std::string draft) {
        adapter->applyRuntimeDraftProjection(processIdentifier, previous, projection(previous, std::move(draft)));
    }
    void pressLeftArrow() {
        ASSERT_TRUE(eventservices::SimulatedHIDSource::keyDown(leftArrowKey));
        ASSERT_TRUE(eventservices::SimulatedHIDSource::keyUp(leftArrowKey));
        ASSERT_TRUE(eventservices::SimulatedInputSystem::shared().waitUntilIdle());
    }
    void startRecording() {
        host->clearRequests();
        reader->stringRanges.clear();
    }
};

TEST_F(NotesDraftTruthTest, TypingAtTheEndOfALongNoteReadsOnlyItsTail) {
    launch("focused-note.json");
    const std::string note = longNote(2000);
    setText(note);
    startRecording();
    const auto full = read(1);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->draft, note);
    EXPECT_EQ(fullTextReads(), 1u);
    const auto start = adapter->liveObservation()->tailProof.rangeStartUTF16;
    EXPECT_EQ(start, 2000 - 160);

    // The runtime projects a keystroke: the observation moves and nothing is asked of the app.
    startRecording();
    project(*full, note + "d");
    EXPECT_TRUE(host->requests().empty());
    const auto& observation = adapter->liveObservation();
    ASSERT_TRUE(observation);
    EXPECT_EQ(observation->draft, note + "d");
    EXPECT_EQ(observation->selectedRange, (NotesTextRange{2001, 0}));
    EXPECT_FALSE(observation->placement);

    // The app does not show it yet: no state, and the observation stays.
    EXPECT_FALSE(read(2));
    ASSERT_TRUE(adapter->liveObservation());
    EXPECT_EQ(adapter->liveObservation()->draft, note + "d");

    type(u"d");
    const auto projected = read(3);
    ASSERT_TRUE(projected);
    EXPECT_EQ(projected->draft, note + "d");
    EXPECT_EQ(projected->surfaceID, full->surfaceID);
    EXPECT_EQ(projected->proofKind, SuggestionSurfaceProofKind::live);
    EXPECT_TRUE(projected->readyPlacement());
    EXPECT_TRUE(adapter->liveObservation()->placement);

    // On the projected road the whole text is never read, and every tail read starts where the
    // proof began and asks at most 512 units.
    EXPECT_EQ(fullTextReads(), 0u);
    ASSERT_FALSE(reader->stringRanges.empty());
    for (const auto& range : reader->stringRanges) {
        EXPECT_EQ(range.location, start);
        EXPECT_LE(range.length, 512);
    }
    // Once for the read that found the old tail, twice for the one that proved the new.
    EXPECT_EQ(host->requestCount("body", "AXStringForRange"), 3u);

    // A refresh with nothing changed (the view scrolled) is one more projected read.
    startRecording();
    EXPECT_EQ(read(4)->draft, note + "d");
    EXPECT_EQ(fullTextReads(), 0u);
}

TEST_F(NotesDraftTruthTest, ATailShowingNeitherTextButItsAnchorRebuildsTheDraft) {
    launch("focused-note.json");
    const std::string note = longNote(700);
    setText(note);
    const auto full = read(1);
    ASSERT_TRUE(full);
    project(*full, note + "x");
    // The app took another key than the one projected.
    type(u"y");
    startRecording();
    const auto state = read(2);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->draft, note + "y");
    EXPECT_EQ(adapter->liveObservation()->draft, note + "y");
    EXPECT_EQ(adapter->liveObservation()->tailProof.expectedTail, note.substr(note.size() - 159) + "y");
    EXPECT_EQ(fullTextReads(), 0u);
}

TEST_F(NotesDraftTruthTest, EveryUnprovenChangeMakesTheNextReadAFullOne) {
    struct Case {
        const char* name;
        std::function<void(NotesDraftTruthTest&, const SuggestionSurfaceState&)> change;
        std::string fixture = "focused-note.json";
        std::string text = longNote(600);
    };
    const std::string note = longNote(600);
    const std::vector<Case> cases = {
        {"a line break typed", [&](auto& test, const auto& state) { test.project(state, note + "\n"); }},
        {"a line break deleted", [&](auto& test, const auto& state) { test.project(state, note); }, "focused-note.json",
         note + "\n"},
        {"a deletion longer than the kept tail",
         [&](auto& test, const auto& state) { test.project(state, note.substr(0, 300)); }},
        {"a change before the end", [&](auto& test, const auto& state) { test.project(state, "x" + note); }},
        {"a projection for another process",
         [&](auto& test, const auto& state) {
             test.adapter->applyRuntimeDraftProjection(test.processIdentifier + 1, state, projection(state, note + "s"));
         }},
        {"a tail without its anchor",
         [&](auto& test, const auto&) {
             std::string edited = note;
             edited[600 - 160] = 'X';
             test.setText(edited);
         }},
        {"empty injected text",
         [](auto& test, const auto& state) { test.adapter->projectAuthorizedInsertion("", state.surfaceID); }},
        {"injected text for another surface",
         [](auto& test, const auto&) { test.adapter->projectAuthorizedInsertion(" ok", "notes:1f"); }},
        {"injected text with a line break",
         [](auto& test, const auto& state) { test.adapter->projectAuthorizedInsertion("ok\nthen", state.surfaceID); }},
        {"the caret moved between the two selection reads",
         [](auto& test, const auto&) {
             int selectionReads = 0;
             test.reader->beforeRead = [&test, selectionReads](std::string_view attribute) mutable {
                 if (attribute == "AXSelectedTextRange" && ++selectionReads == 2) test.moveCaret(10);
             };
         }},
        {"a navigation key", [](auto& test, const auto&) { test.pressLeftArrow(); }},
        {"the caret moved by a click", [](auto& test, const auto&) { test.moveCaret(120); }},
        {"the draft truth invalidated", [](auto& test, const auto&) { test.adapter->invalidateDraftTruth(); }},
        {"focus in a second window",
         [](auto& test, const auto&) {
             desktop::SimulatedDesktop::shared().focus(test.processIdentifier, "body-2");
             test.host->setAttribute(test.processIdentifier, "application", "AXFocusedWindow",
                                     ax::Answer::of(ax::Value::element(test.element("window-2"))));
         },
         "second-window.json"},
        {"a note whose last 160 characters exceed 512 units", [](auto&, const auto&) {}, "flag-emoji-note.json", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.reset();
        reader->beforeRead = nullptr;
        adapter = std::make_shared<NotesNativeMacSurfaceAdapter>(reader);
        launch(c.fixture);
        if (!c.text.empty()) setText(c.text);
        const auto first = read(1);
        const bool served = first.has_value();
        EXPECT_EQ(served, c.fixture != "flag-emoji-note.json");
        c.change(*this, first.value_or(SuggestionSurfaceState{}));
        startRecording();
        const auto next = read(2);
        EXPECT_EQ(fullTextReads(), 1u);
        if (c.fixture == "second-window.json") {
            ASSERT_TRUE(next);
            EXPECT_NE(next->surfaceID, first->surfaceID);
            EXPECT_TRUE(adapter->liveObservation());
        }
    }
}

TEST_F(NotesDraftTruthTest, InjectedTextMovesTheObservationWithoutARead) {
    launch("focused-note.json");
    const auto state = read(1);
    ASSERT_TRUE(state);
    startRecording();
    adapter->projectAuthorizedInsertion(" 🏕 gear", state->surfaceID);
    EXPECT_TRUE(host->requests().empty());
    const auto& observation = adapter->liveObservation();
    ASSERT_TRUE(observation);
    EXPECT_EQ(observation->draft, "Packing list for the weekend 🏕 gear");
    EXPECT_EQ(observation->draftUTF16Length, 28 + 8);
    EXPECT_EQ(observation->selectedRange, (NotesTextRange{36, 0}));
    EXPECT_EQ(observation->tailProof.expectedUTF16Length, 36);
    EXPECT_FALSE(observation->placement);
}

}  // namespace
}  // namespace corvaline
