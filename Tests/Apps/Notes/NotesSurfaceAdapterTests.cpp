#include "Tests/Apps/Notes/NotesTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using testing::NotesSurfaceTest;
using TailProof = NotesNativeMacSurfaceAdapter::TailProof;

class NotesSurfaceAdapterTest : public NotesSurfaceTest {
public:
    std::optional<NotesFocusedEditableFinder::FocusedEditableCandidate> find() {
        return NotesFocusedEditableFinder::find(optionalRoot(), live);
    }
    std::string surfaceIDOf(std::string_view body, std::string_view scroll, std::string_view window) const {
        return NotesSurfaceIdentity::surfaceID(processIdentifier, *live.stableIdentity(element(window)),
                                               *live.stableIdentity(element(body)),
                                               *live.stableIdentity(element(scroll)));
    }

    LiveAXReader live;
};

TEST_F(NotesSurfaceAdapterTest, FullReadProvesTheFocusedBodyAndKeepsItsObservation) {
    launch("focused-note.json");
    const auto contracts = adapter->surfaceContracts(optionalRoot(), 4);
    ASSERT_TRUE(contracts);
    const std::string surfaceID = surfaceIDOf("body", "body-scroll", "window");
    EXPECT_EQ(contracts->product, (NotesSurfaceProductContract{.surfaceID = surfaceID,
                                                               .revisionId = 4,
                                                               .userDraft = "Packing list for the weekend"}));
    const auto& surface = contracts->suggestionSurface;
    EXPECT_EQ(surface.surfaceID, surfaceID);
    EXPECT_TRUE(surface.canInject);
    EXPECT_EQ(surface.proofKind, SuggestionSurfaceProofKind::live);
    ASSERT_TRUE(surface.readyPlacement());
    const auto& placement = *surface.readyPlacement();
    // 28 characters of 7 points after the 8-point inset, on the first 18-point line.
    EXPECT_EQ(placement.caretRect, (SuggestionRect{300 + 8 + 28 * 7, 84, 0, 18}));
    EXPECT_EQ(placement.composeFrame, (SuggestionRect{300, 80, 420, 780}));
    EXPECT_DOUBLE_EQ(placement.remainingInlineWidth, 720 - 504);
    EXPECT_EQ(placement.lineHeight, 18);
    EXPECT_EQ(placement.fontName, "Helvetica");
    EXPECT_EQ(placement.fontSize, 13);

    const auto& observation = adapter->liveObservation();
    ASSERT_TRUE(observation);
    EXPECT_EQ(observation->draft, "Packing list for the weekend");
    EXPECT_EQ(observation->selectedRange, (NotesTextRange{28, 0}));
    EXPECT_EQ(observation->tailProof.rangeStartUTF16, 0);
    EXPECT_EQ(observation->tailProof.stableAnchor, "");
    EXPECT_EQ(observation->tailProof.expectedTail, "Packing list for the weekend");
}

TEST_F(NotesSurfaceAdapterTest, FinderAcceptsOnlyAnEditableFocusedBodyInsideItsScrollArea) {
    struct Case {
        const char* name;
        std::function<void(NotesSurfaceAdapterTest&)> change;
        bool found;
    };
    const auto setBool = [](std::string id, std::string attribute, bool value) {
        return [=](NotesSurfaceAdapterTest& test) {
            test.host->setAttribute(test.processIdentifier, id, attribute, ax::Answer::of(ax::Value::boolean(value)));
        };
    };
    const std::vector<Case> cases = {
        {"as loaded", [](auto&) {}, true},
        {"not editable", setBool("body", "AXEditable", false), false},
        {"disabled", setBool("body", "AXEnabled", false), false},
        {"editable unreadable", [](auto& test) { test.fail("body", "AXEditable"); }, true},
        {"enabled unreadable", [](auto& test) { test.fail("body", "AXEnabled"); }, true},
        {"value not settable",
         [](auto& test) {
             test.host->modifyElement(test.processIdentifier, "body",
                                      [](ax::SimulatedElement& body) { body.settable.erase("AXValue"); });
         },
         false},
        {"another identifier",
         [](auto& test) {
             test.host->setAttribute(test.processIdentifier, "body", "AXIdentifier",
                                     ax::Answer::of(ax::Value::string("Note Title Field")));
         },
         false},
        {"scroll area renamed",
         [](auto& test) {
             test.host->setAttribute(test.processIdentifier, "body-scroll", "AXIdentifier",
                                     ax::Answer::of(ax::Value::string("Sidebar")));
         },
         false},
        {"no frame", [](auto& test) { test.fail("body", "AXSize"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.reset();
        launch("focused-note.json");
        c.change(*this);
        const auto candidate = find();
        EXPECT_EQ(candidate.has_value(), c.found);
        if (candidate) {
            EXPECT_EQ(candidate->role, "AXTextArea");
            EXPECT_EQ(candidate->subrole, "");
            EXPECT_EQ(candidate->elementIdentity, *live.stableIdentity(element("body")));
        }
    }

    desktop.reset();
    launch("body-outside-scroll-area.json");
    EXPECT_FALSE(find());
    EXPECT_FALSE(adapter->suggestionSurfaceState(optionalRoot(), 1));
}

TEST_F(NotesSurfaceAdapterTest, FocusIsConfirmedOnlyThroughTheFocusedElement) {
    launch("focused-note.json");
    host->modifyElement(processIdentifier, "body", [](ax::SimulatedElement& body) {
        ax::SimulatedTextField::of(body)->setFocused(false);
    });
    // Reached through "AXFocusedUIElement", the body's own "AXFocused" is not asked.
    EXPECT_TRUE(find());
    EXPECT_FALSE(NotesFocusedEditableFinder::candidate(element("body"), live, false));
    EXPECT_TRUE(NotesFocusedEditableFinder::candidate(element("body"), live, true));
    // Binding asks for it, so the live read refuses a body that does not report focus.
    EXPECT_FALSE(read());
    EXPECT_FALSE(adapter->liveObservation());
}

TEST_F(NotesSurfaceAdapterTest, PlacementFollowsTheCaretLineAndIsOptional) {
    launch("focused-note.json");
    setText("Packing list for the weekend\nTent");
    auto state = read();
    ASSERT_TRUE(state && state->readyPlacement());
    // The second line's top and height.
    EXPECT_EQ(state->readyPlacement()->caretRect, (SuggestionRect{300 + 8 + 4 * 7, 84 + 18, 0, 18}));

    // Without the line number the accepted caret rectangle is used as it is.
    adapter->invalidateDraftTruth();
    fail("body", "AXInsertionPointLineNumber");
    state = read();
    ASSERT_TRUE(state && state->readyPlacement());
    EXPECT_EQ(state->readyPlacement()->caretRect, (SuggestionRect{300 + 8 + 4 * 7, 84 + 18, 0, 18}));

    // No caret bounds: the facts stand, with a placement to retry.
    adapter->invalidateDraftTruth();
    fail("body", "AXBoundsForRange");
    state = read();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->placementReadiness, SuggestionPlacementReadiness::retryableUnavailable());
    EXPECT_TRUE(adapter->liveObservation());
}

TEST_F(NotesSurfaceAdapterTest, ServesOnlyACollapsedCaretAtTheEndOfTheNote) {
    launch("focused-note.json");
    struct Case {
        const char* name;
        ax::Range selection;
    };
    for (const auto& c : {Case{"caret one before the end", {27, 0}}, Case{"selection at the end", {27, 1}},
                          Case{"caret at the start", {0, 0}}}) {
        SCOPED_TRACE(c.name);
        setValue("body", "AXSelectedTextRange", ax::Value::range(c.selection));
        EXPECT_FALSE(read());
        EXPECT_FALSE(adapter->surfaceContracts(optionalRoot(), 1));
        EXPECT_FALSE(adapter->surfaceContracts(optionalRoot(), 1, live));
    }

    // An empty note is served, with empty tails.
    setText("");
    const auto state = read();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->draft, "");
    EXPECT_EQ(adapter->liveObservation()->tailProof,
              (TailProof{.rangeStartUTF16 = 0, .stableAnchor = "", .previousTail = "", .expectedTail = "", .previousUTF16Length = 0, .expectedUTF16Length = 0}));
}

TEST_F(NotesSurfaceAdapterTest, FailedContractsReadDropsAHeldObservation) {
    launch("focused-note.json");
    ASSERT_TRUE(adapter->surfaceContracts(optionalRoot(), 1));
    ASSERT_TRUE(adapter->liveObservation());
    fail("body", "AXValue");
    EXPECT_FALSE(adapter->surfaceContracts(optionalRoot(), 2));
    EXPECT_FALSE(adapter->liveObservation());
}

TEST_F(NotesSurfaceAdapterTest, CaretMovedBetweenTheTwoSelectionReadsGivesNoFacts) {
    launch("focused-note.json");
    int selectionReads = 0;
    reader->beforeRead = [&](std::string_view attribute) {
        if (attribute == "AXSelectedTextRange" && ++selectionReads == 2) moveCaret(3);
    };
    EXPECT_FALSE(read());
    EXPECT_FALSE(adapter->liveObservation());
    EXPECT_GE(selectionReads, 2);
}

TEST_F(NotesSurfaceAdapterTest, NoteEndingInALongRunOfFlagsIsNotServed) {
    launch("flag-emoji-note.json");
    EXPECT_FALSE(read());
    EXPECT_FALSE(adapter->surfaceContracts(optionalRoot(), 1));
    EXPECT_FALSE(adapter->liveObservation());
    // The stateless read has no tail to keep and serves it.
    EXPECT_TRUE(adapter->suggestionSurfaceState(optionalRoot(), 1, live));
}

TEST_F(NotesSurfaceAdapterTest, StatelessReadsNameTheSurfaceByHostAndLeaveTheObservationAlone) {
    launch("focused-note.json");
    const auto snapshot = NotesNativeMacSurfaceAdapter::surfaceValidationSnapshot(optionalRoot(), 9, live);
    ASSERT_TRUE(snapshot);
    const auto expectedID = NotesSurfaceIdentity::surfaceID(
        std::string_view(*live.stableIdentity(root())), *live.stableIdentity(element("window")),
        *live.stableIdentity(element("body")), *live.stableIdentity(element("body-scroll")));
    EXPECT_EQ(snapshot->product.surfaceID, expectedID);
    EXPECT_EQ(snapshot->product.userDraft, "Packing list for the weekend");
    EXPECT_EQ(snapshot->suggestionSurface.revisionId, 9u);
    EXPECT_EQ(snapshot->role, "AXTextArea");
    EXPECT_EQ(snapshot->editorIdentifier, "Note Body Text View");
    EXPECT_EQ(snapshot->bodyContainerIdentifier, "Note Body Scroll View");
    EXPECT_EQ(snapshot->readKind, NotesDraftTruthReadKind::authoritative);
    EXPECT_NE(expectedID, surfaceIDOf("body", "body-scroll", "window"));
    EXPECT_EQ(adapter->surfaceProductContract(optionalRoot(), 9, live), snapshot->product);
    EXPECT_FALSE(adapter->liveObservation());

    EXPECT_EQ(fromRawValue<NotesDraftTruthReadKind>("projected"), NotesDraftTruthReadKind::projected);
    EXPECT_EQ(fromRawValue<NotesDraftTruthReadKind>("Projected"), std::nullopt);
}

TEST(NotesTailProofTest, DescribesOneChangeAtTheEndOfTheNote) {
    const std::string shortNote = "Milk and eggs";
    const std::string note200(200, 'a');
    const std::string flags160 = [] {
        std::string run;
        for (int flag = 0; flag < 160; ++flag) run += "🇫🇷";
        return run;
    }();
    struct Case {
        const char* name;
        std::string previous;
        std::string projected;
        std::optional<TailProof> proof;
    };
    const std::vector<Case> cases = {
        {"short note, nothing changed", shortNote, shortNote,
         TailProof{0, "", shortNote, shortNote, 13, 13}},
        {"append", shortNote, shortNote + " an", TailProof{0, "", shortNote, shortNote + " an", 13, 16}},
        {"deletion", shortNote, "Milk and e", TailProof{0, "", shortNote, "Milk and e", 13, 10}},
        {"long note keeps its last 160 characters and a 32-character anchor", note200, note200 + "b",
         TailProof{40, std::string(32, 'a'), std::string(160, 'a'), std::string(160, 'a') + "b", 200, 201}},
        {"an emoji counts as one character and two units", shortNote, shortNote + "🙂",
         TailProof{0, "", shortNote, shortNote + "🙂", 13, 15}},
        {"line break typed", shortNote, shortNote + "\n", std::nullopt},
        {"line separator typed", shortNote, shortNote + "\u2028", std::nullopt},
        {"line break deleted", shortNote + "\r\n", shortNote, std::nullopt},
        {"change before the end", shortNote, "Milk or eggs", std::nullopt},
        {"deletion longer than the kept tail", note200, std::string(30, 'a'), std::nullopt},
        {"160 flags exceed 512 units", "Flags: " + flags160, "Flags: " + flags160, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NotesNativeMacSurfaceAdapter::tailProof(c.previous, c.projected,
                                                          static_cast<int64_t>(text::utf16Length(c.previous))),
                  c.proof);
    }
}

}  // namespace
}  // namespace corvaline
