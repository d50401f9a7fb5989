#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureAttemptOutcome.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureReader.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/ProjectedCodexTranscriptReader.h"
#include "Tests/Apps/OpenAIDesktop/Codex/CodexInteractionTestSupport.h"
#include "Tests/Apps/OpenAIDesktop/Codex/CodexTranscriptTestSupport.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using CaptureReader = CodexResponseSelectionCaptureReader;
using Outcome = CodexResponseSelectionCaptureAttemptOutcome;

TEST(CodexCaptureOutcomeTest, RawValuesAreTheCaseNames) {
    EXPECT_EQ(codexResponseSelectionCaptureAttemptOutcome("captured"), Outcome::captured);
    EXPECT_EQ(codexResponseSelectionCaptureAttemptOutcome("invalidRootProcess"), Outcome::invalidRootProcess);
    EXPECT_EQ(codexResponseSelectionCaptureAttemptOutcome("storeInvalidCandidate"), Outcome::storeInvalidCandidate);
    EXPECT_EQ(codexResponseSelectionCaptureAttemptOutcome("Captured"), std::nullopt);
    EXPECT_EQ(codexResponseSelectionCaptureAttemptOutcome(""), std::nullopt);
    for (int index = 0; index <= static_cast<int>(Outcome::captured); ++index) {
        const auto outcome = static_cast<Outcome>(index);
        EXPECT_EQ(codexResponseSelectionCaptureAttemptOutcome(name(outcome)), outcome) << index;
    }

    EXPECT_FALSE(CaptureReader::isValid(CodexUserTurn::text(" \n  \n")));
    EXPECT_TRUE(CaptureReader::isValid(CodexUserTurn::text(" Fix it ")));
    EXPECT_FALSE(CaptureReader::isValid(CodexUserTurn::responseAnnotations({.count = 0})));
    EXPECT_TRUE(CaptureReader::isValid(CodexUserTurn::responseAnnotations({.count = 1})));
}

class CodexTaskViewTest : public CodexTranscriptTest {
protected:
    void SetUp() override { load("codex-task-view.json"); }
    std::optional<AXUIElement> focused() const {
        return CaptureReader::focusedCodexWebArea(element("application"), element("window"), reader);
    }
    std::optional<AXUIElement> scanned() const { return CaptureReader::uniqueCodexWebArea(element("window"), reader); }
    bool is(const std::optional<AXUIElement>& found, std::string_view id) const {
        return id.empty() ? !found : found && *found == element(id);
    }
};

TEST_F(CodexTaskViewTest, LocatesTheWebAreaFromTheFocusOrByAScan) {
    EXPECT_TRUE(is(focused(), "webArea"));
    // The application's focus outside the web area: the window's own focus is tried next.
    host->setAttribute(processIdentifier, "application", "AXFocusedUIElement",
                       ax::Answer::of(ax::Value::element(element("newTask"))));
    EXPECT_TRUE(is(focused(), "webArea"));
    // Focus in another window never meets the focused window.
    host->setAttribute(processIdentifier, "window", "AXFocusedUIElement",
                       ax::Answer::of(ax::Value::element(element("otherField"))));
    EXPECT_TRUE(is(focused(), ""));
    EXPECT_TRUE(is(scanned(), "webArea"));

    struct Case {
        const char* title;
        bool codex;
    };
    for (const auto& c : std::vector<Case>{{"CODEX", true}, {" codex\n", true}, {"codex tasks", false}, {"", false}}) {
        SCOPED_TRACE(c.title);
        setString("webArea", "AXTitle", c.title);
        EXPECT_EQ(CaptureReader::isCodexWebArea(element("webArea"), reader), c.codex);
    }
}

TEST_F(CodexTaskViewTest, RefusesTwoWebAreas) {
    // Nested on the focus's ancestry, and anywhere in the window for the scan.
    add("container", codexElement("nested", "AXWebArea", {}, {{"AXTitle", "Codex"}}));
    add("nested", codexElement("nestedText", "AXStaticText", {}, {{"AXValue", "x"}}));
    host->setAttribute(processIdentifier, "application", "AXFocusedUIElement",
                       ax::Answer::of(ax::Value::element(element("nestedText"))));
    host->setAttribute(processIdentifier, "window", "AXFocusedUIElement",
                       ax::Answer::of(ax::Value::element(element("nestedText"))));
    EXPECT_TRUE(is(focused(), ""));
    // The scan does not look below the outer web area, so the nested one is not met; a second
    // one beside it is.
    EXPECT_TRUE(is(scanned(), "webArea"));
    add("sidebar", codexElement("second", "AXWebArea", {}, {{"AXTitle", "codex"}}));
    EXPECT_TRUE(is(scanned(), ""));
}

TEST_F(CodexTaskViewTest, BoundsTheWindowScan) {
    // 240 children are looked below, 241 are not.
    fresh();
    load("codex-thread-empty.json");
    const auto crowded = add("window", codexElement("crowded", "AXGroup", {}));
    for (int index = 0; index < 239; ++index) add(crowded, codexElement("leaf" + std::to_string(index), "AXGroup", {}));
    add(crowded, codexElement("area", "AXWebArea", {}, {{"AXTitle", "codex"}}));
    EXPECT_TRUE(is(scanned(), "area"));
    add(crowded, codexElement("leaf-extra", "AXGroup", {}));
    EXPECT_TRUE(is(scanned(), ""));

    // Exactly 3000 visits complete; a 3001st gives none though the web area was found first.
    fresh();
    load("codex-thread-empty.json");
    host->modifyElement(processIdentifier, "window", [](ax::SimulatedElement& window) { window.children.clear(); });
    add("window", codexElement("area", "AXWebArea", {}, {{"AXTitle", "codex"}}));
    for (int index = 0; index < 8; ++index) add("window", codexElement("w" + std::to_string(index), "AXGroup", {}));
    for (int group = 0; group < 13; ++group) {
        const auto id = add("window", codexElement("g" + std::to_string(group), "AXGroup", {}));
        for (int leaf = 0; leaf < 229; ++leaf) add(id, codexElement(id + "-" + std::to_string(leaf), "AXGroup", {}));
    }
    EXPECT_TRUE(is(scanned(), "area"));
    add("g12", codexElement("one-more", "AXGroup", {}));
    EXPECT_TRUE(is(scanned(), ""));
}

TEST_F(CodexTaskViewTest, FindsTheReplyAroundASelectionEnd) {
    // From deep inside the reply, the search climbs to the level of the headings.
    const auto scope = CaptureReader::responseScope(element("reply2Text"), reader);
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->container, element("container"));
    EXPECT_EQ(scope->agentHeading, element("agentHeading2"));
    EXPECT_EQ(scope->endControl, element("fork2"));  // labelled only in its title, in other capitals
    EXPECT_EQ(scope->ownerIndex, 8);
    EXPECT_EQ(scope->endIndex, 10);
    ASSERT_EQ(scope->elements.size(), 6u);
    EXPECT_EQ(scope->elements.front(), element("userHeading2"));

    // The owner may be the agent heading itself.
    const auto fromHeading = CaptureReader::responseScope(element("agentHeading1"), reader);
    ASSERT_TRUE(fromHeading);
    EXPECT_EQ(fromHeading->endControl, element("fork1"));

    // Without its end control the reply's end search runs into the next user heading: no scope.
    setString("fork1", "AXDescription", "Share");
    EXPECT_FALSE(CaptureReader::responseScope(element("reply1Text"), reader));
    // A child index reported equal to the child count ends the search.
    host->modifyElement(processIdentifier, "reply2Inner", [&](ax::SimulatedElement& inner) {
        inner.parameterized["AXIndexForChildUIElement"] = {{.answer = ax::Answer::of(ax::Value::integer(1))}};
    });
    EXPECT_FALSE(CaptureReader::responseScope(element("reply2Text"), reader));
}

TEST(CodexReplyScopeWindowTest, KeepsAtMost240ChildrenAroundTheOwner) {
    struct Case {
        int64_t index;
        int64_t count;
        AXIndexRange window;
    };
    for (const auto& c : std::vector<Case>{{10, 1000, {0, 240}}, {500, 1000, {340, 580}}, {250, 300, {60, 300}}, {3, 5, {0, 5}}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(CaptureReader::scopeWindowRange(c.index, c.count), c.window);
    }
}

TEST_F(CodexTaskViewTest, FindsAReplyInALongContainer) {
    // 1000 children with the reply's exchange at 497..502.
    fresh();
    load("codex-thread-empty.json");
    for (int index = 0; index < 1000; ++index) {
        const auto id = "c" + std::to_string(index);
        if (index == 497) {
            add("content", codexElement(id, "AXHeading", {}, {{"AXTitle", "You said:"}}));
        } else if (index == 499) {
            add("content", codexElement(id, "AXHeading", {}, {{"AXTitle", "ChatGPT said:"}}));
        } else if (index == 502) {
            add("content", codexElement(id, "AXButton", {}, {{"AXDescription", "Continue in new task from here"}}));
        } else {
            add("content", codexElement(id, "AXGroup", {}));
        }
    }
    const auto scope = CaptureReader::responseScope(element("c500"), reader);
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->ownerIndex, 160);
    EXPECT_EQ(scope->endIndex, 162);
    EXPECT_EQ(scope->elements.size(), 6u);
}

TEST_F(CodexTaskViewTest, OrdersTheEndsOfASelectionByTheirPlaceInTheContainer) {
    // 1000 children; one reply opens at 300 and 302 and has two rows of controls, at 420 and 470.
    fresh();
    load("codex-thread-empty.json");
    for (int index = 0; index < 1000; ++index) {
        const auto id = "c" + std::to_string(index);
        if (index == 300) {
            add("content", codexElement(id, "AXHeading", {}, {{"AXTitle", "You said:"}}));
        } else if (index == 302) {
            add("content", codexElement(id, "AXHeading", {}, {{"AXTitle", "ChatGPT said:"}}));
        } else if (index == 420) {
            add("content", codexElement(id, "AXButton", {}, {{"AXDescription", "Fork from this point"}}));
        } else if (index == 470) {
            add("content", codexElement(id, "AXButton", {}, {{"AXDescription", "Continue in new task from here"}}));
        } else {
            add("content", codexElement(id, "AXStaticText", {}, {{"AXValue", "Part " + std::to_string(index)}}));
        }
    }
    const auto start = CaptureReader::responseScope(element("c400"), reader);
    const auto end = CaptureReader::responseScope(element("c460"), reader);
    ASSERT_TRUE(start && end);
    // Windows 240..<480 and 300..<540: counted in its own window, the start's end control (180)
    // would lie after the end owner (160), which lies 40 children past it.
    EXPECT_EQ(start->windowOffset, 240);
    EXPECT_EQ(end->windowOffset, 300);
    EXPECT_EQ(start->endIndex, 180);
    EXPECT_EQ(end->ownerIndex, 160);
    EXPECT_EQ(start->endContainerIndex(), 420);
    EXPECT_EQ(end->ownerContainerIndex(), 460);

    const auto outcome = [&](std::string_view from, std::string_view to) {
        return CaptureReader::candidateAttempt("Part", "", "", element(from), element(to), processIdentifier, "1a2b",
                                               reader)
            .outcome;
    };
    EXPECT_EQ(outcome("c400", "c460"), Outcome::candidateRangeOrderInvalid);
    // Both ends before the first row of controls pass the order test and go on to the transcript.
    EXPECT_NE(outcome("c400", "c410"), Outcome::candidateRangeOrderInvalid);
    EXPECT_NE(outcome("c310", "c419"), Outcome::candidateRangeOrderInvalid);
}

TEST_F(CodexTaskViewTest, RefusesASelectionAcrossTwoReplies) {
    EXPECT_EQ(CaptureReader::candidateAttempt("library", "", "", element("reply1Text"), element("reply2Text"),
                                              processIdentifier, "1a2b", reader)
                  .outcome,
              Outcome::responseScopeAgentHeadingMismatch);
}

// --- The projected reader ---

TEST_F(CodexTaskViewTest, ProjectsOneReplyAsAWholeThread) {
    using Projected = ProjectedCodexTranscriptReader;
    using Element = Projected::Element;
    const auto root = Element::root();
    const Projected empty({}, reader);
    EXPECT_EQ(empty.childrenResult(root, 0.1f), AXChildrenReadResult<Element>::available({}));

    const Projected projected({element("userHeading2"), element("user2")}, reader);
    EXPECT_EQ(projected.childCount(root, 0.1f), 2);
    EXPECT_EQ(projected.childIndex(Element::live(element("user2")), root, 0.1f), 1);
    EXPECT_EQ(projected.children(root, {.lowerBound = 1, .upperBound = 3}, 0.1f), std::nullopt);
    EXPECT_EQ(projected.stringAttribute("AXRole", root, 0.1f), "AXScrollArea");
    EXPECT_EQ(projected.stringAttribute("AXTitle", root, 0.1f), std::nullopt);
    EXPECT_EQ(projected.stringAttributeResult("AXTitle", root, 0.1f), AXStringReadResult::noValue());
    EXPECT_EQ(projected.intAttributeResult("AXARIARowCount", root, 0.1f), AXIntReadResult::noValue());
    EXPECT_EQ(projected.stableIdentity(root), "projected-root");
    EXPECT_EQ(projected.stableIdentity(Element::live(element("user2"))), reader.stableIdentity(element("user2")));
    EXPECT_TRUE(projected.elementsEqual(root, root));
    EXPECT_FALSE(projected.elementsEqual(root, Element::live(element("user2"))));
    EXPECT_TRUE(projected.elementsEqual(Element::live(element("user2")), Element::live(element("user2"))));
    EXPECT_EQ(projected.stringAttribute("AXTitle", Element::live(element("userHeading2")), 0.1f), "  YOU   said: ");
    EXPECT_EQ(projected.elementAttribute("AXParent", Element::live(element("user2")), 0.1f),
              Element::live(element("container")));

    // A live element whose children cannot be read: absent, and the live reader's own failure.
    failReads("user2", "AXChildren");
    EXPECT_EQ(projected.children(Element::live(element("user2")), 0.1f), std::nullopt);
    EXPECT_EQ(projected.childrenResult(Element::live(element("user2")), 0.1f),
              AXChildrenReadResult<Element>::failure());
}

TEST_F(CodexTaskViewTest, TheTranscriptOfOneReplyScopeIsExactlyItsExchange) {
    const auto scope = CaptureReader::responseScope(element("reply2Text"), reader);
    ASSERT_TRUE(scope);
    const ProjectedCodexTranscriptReader projected(scope->elements, reader);
    const auto read = CodexTranscriptExtractor::read(projected);
    ASSERT_TRUE(read.is<CodexTranscriptRead::Proven>());
    ASSERT_EQ(read.transcript()->size(), 1u);
    const auto& only = read.transcript()->front();
    EXPECT_EQ(only.userTurn.text(), "Now add a test");
    EXPECT_EQ(only.agentMessage, "Added a test for the linker.");
}

}  // namespace
}  // namespace corvaline::testing

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using CaptureReader = CodexResponseSelectionCaptureReader;
using Outcome = CodexResponseSelectionCaptureAttemptOutcome;

// --- Anchoring ---

TEST(CodexSelectionAnchorTest, PlacesTheExcerptByTheContextAroundIt) {
    struct Case {
        const char* what;
        std::string excerpt;
        std::string prefix;
        std::string suffix;
        std::string message;
        std::optional<CodexUTF16Range> range;
    };
    const auto at = [](int64_t lower, int64_t upper) { return std::optional(CodexUTF16Range{lower, upper}); };
    for (const auto& c : std::vector<Case>{
             {"once, whatever the context", "cache", "unrelated", "", "Use the cache here.", at(8, 13)},
             {"twice without context", "cache", "", "", "cache or cache", std::nullopt},
             {"twice, the prefix decides", "cache", "or ", "", "cache or cache", at(9, 14)},
             {"twice, the suffix alone decides", "cache", "", " or", "cache or cache", at(0, 5)},
             {"overlapping, the first", "aa", "", "a", "aaa", at(0, 2)},
             {"overlapping, the second", "aa", "a", "", "aaa", at(1, 3)},
             {"context across a line break", "key", "the\n\n", "  is", "the key is; the\tkey was", at(4, 7)},
             {"context that fits neither", "key", "a", "", "the key, the key", std::nullopt},
             {"absent", "lock", "", "", "the key", std::nullopt},
             {"empty excerpt", "", "", "", "the key", std::nullopt},
             {"empty message", "key", "", "", "", std::nullopt},
             // A composed "é" in the reply matches the decomposed excerpt; the range keeps the
             // excerpt's own length, so the store will refuse it.
             {"canonically equivalent",
              "caf"
              "e\xCC\x81",
              "", "", "Un caf\xC3\xA9.", at(3, 8)},
             {"offsets count UTF-16 units", "key", "", "", "\xF0\x9F\x94\x91 key", at(3, 6)},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CaptureReader::anchoredSelectionUTF16Range(c.excerpt, c.prefix, c.suffix, c.message), c.range);
    }
}

TEST(CodexSelectionAnchorTest, ComparesAtMost160CharactersOfContext) {
    // The prefixes differ 161 characters before the excerpt: only the last 160 are compared.
    const std::string shared(160, 'x');
    const std::string message = "A" + shared + "key|B" + shared + "key";
    EXPECT_EQ(CaptureReader::anchoredSelectionUTF16Range("key", "Z" + shared, "", message), std::nullopt);
    EXPECT_EQ(CaptureReader::anchoredSelectionUTF16Range("key", "B" + shared, "", message), std::nullopt);
    EXPECT_EQ(CaptureReader::anchoredSelectionUTF16Range("key", "|", "", "key|key"),
              (CodexUTF16Range{.lowerBound = 4, .upperBound = 7}));
}

// --- Snapshot and capture on a live selection ---

class CodexSelectionCaptureTest : public CodexReplySelectionTest {
protected:
    CaptureReader::SnapshotAttempt snapshot(bool allowsWindowScan = false) {
        return CaptureReader::deliveredDragSnapshotAttempt(root(), processIdentifier, allowsWindowScan);
    }
    void setMarkerText(std::string_view marker, std::string text) {
        host->modifyElement(processIdentifier, "webArea", [&](ax::SimulatedElement& webArea) {
            for (auto& position : webArea.textMarkers) {
                if (position.marker == marker) position.text = text;
            }
        });
    }
};

TEST_F(CodexSelectionCaptureTest, SnapshotsTheMarkersAndOwnersWithoutReadingTheWindowsChildren) {
    select("r1", "r2");
    host->clearRequests();
    const auto taken = snapshot();
    ASSERT_EQ(taken.outcome, Outcome::captured);
    ASSERT_TRUE(taken.snapshot);
    EXPECT_EQ(taken.snapshot->selectedExcerpt, "the time stamp");
    EXPECT_EQ(taken.snapshot->startMarker, ax::TextMarker{"r1"});
    EXPECT_EQ(taken.snapshot->rawEndMarker, ax::TextMarker{"r2"});
    EXPECT_EQ(taken.snapshot->startOwner, element("replyText"));
    EXPECT_EQ(taken.snapshot->endOwner, element("replyText"));
    EXPECT_EQ(taken.snapshot->windowIdentity, CodexResponseSelectionCaptureStore::windowIdentity(element("window")));
    // Past the web area's location only the five text-marker reads.
    EXPECT_EQ(host->requestCount("AXChildren"), 0u);
    EXPECT_EQ(host->requestCount("AXSelectedTextMarkerRange"), 1u);
    EXPECT_EQ(host->requestCount("AXStringForTextMarkerRange"), 1u);
    EXPECT_EQ(host->requestCount("AXPreviousTextMarkerForTextMarker"), 1u);
    EXPECT_EQ(host->requestCount("AXUIElementForTextMarker"), 2u);
    EXPECT_EQ(host->requests().size(), 21u);

    // An end marker inside the next element: the end owner is the marker before it's.
    select("r2", "fk");
    EXPECT_EQ(snapshot().snapshot->endOwner, element("replyText"));
}

TEST_F(CodexSelectionCaptureTest, RefusesSelectionsItCannotUse) {
    struct Case {
        const char* what;
        std::function<void()> change;
        Outcome outcome;
    };
    for (const auto& c : std::vector<Case>{
             {"16384 units", [&] { setMarkerText("r1", std::string(16384, 'x')); }, Outcome::captured},
             {"16385 units", [&] { setMarkerText("r1", std::string(16385, 'x')); }, Outcome::selectedExcerptInvalid},
             {"only white space", [&] { setMarkerText("r1", " \n\n "); }, Outcome::selectedExcerptInvalid},
             {"no selection", [&] { remove("webArea", "AXSelectedTextMarkerRange"); }, Outcome::selectedMarkerUnavailable},
             {"no owner", [&] { failReads("webArea", "AXUIElementForTextMarker"); }, Outcome::markerOwnersUnavailable},
             {"focus outside the web area", [&] { setElements("application", "AXFocusedUIElement", {}); },
              Outcome::webAreaUnavailable},
             {"no focused window", [&] { failReads("application", "AXFocusedWindow"); },
              Outcome::focusedWindowUnavailable},
         }) {
        SCOPED_TRACE(c.what);
        fresh();
        load("codex-reply-selection.json");
        select("r1", "r2");
        c.change();
        EXPECT_EQ(snapshot().outcome, c.outcome);
    }
    EXPECT_EQ(CaptureReader::deliveredDragSnapshotAttempt(root(), processIdentifier + 1, true).outcome,
              Outcome::invalidRootProcess);
    EXPECT_EQ(CaptureReader::deliveredDragSnapshotAttempt(std::nullopt, processIdentifier, true).outcome,
              Outcome::invalidRootProcess);
}

TEST_F(CodexSelectionCaptureTest, CapturesTheExcerptInItsReplyAndRevalidatesIt) {
    select("r1", "r2");
    const auto taken = *snapshot().snapshot;
    const auto plain = CaptureReader::captureAttempt(taken, false);
    ASSERT_EQ(plain.outcome, Outcome::captured);
    const auto& candidate = *plain.candidate;
    EXPECT_EQ(candidate.processIdentifier, processIdentifier);
    EXPECT_EQ(candidate.selectedExcerpt, "the time stamp");
    EXPECT_EQ(candidate.selectedExcerptUTF16Range, (CodexUTF16Range{.lowerBound = 17, .upperBound = 31}));
    EXPECT_EQ(candidate.originatingUserTurn, CodexUserTurn::text("Why does the cache miss?"));
    EXPECT_EQ(candidate.originatingAssistantMessage, "The key includes the time stamp, so the key changes on every run.");
    EXPECT_EQ(candidate.responseAnchorIdentity, taken.windowIdentity + ":" + *reader.stableIdentity(element("transcript")) +
                                                    ":" + *reader.stableIdentity(element("agentHeading")));
    EXPECT_FALSE(candidate.isSelectionCorroborated);
    EXPECT_TRUE(CaptureReader::captureAttempt(taken, true).candidate->isSelectionCorroborated);

    // The selection moved on meanwhile: to other text, or to the same text in another element.
    select("r0", "r2");
    EXPECT_EQ(CaptureReader::captureAttempt(taken, true).outcome, Outcome::selectionChangedDuringCapture);
    EXPECT_EQ(CaptureReader::captureAttempt(taken, false).outcome, Outcome::captured);
    select("r1", "r2");
    host->modifyElement(processIdentifier, "webArea", [](ax::SimulatedElement& webArea) {
        webArea.textMarkers[4].ownerId = "reply";
    });
    EXPECT_EQ(CaptureReader::captureAttempt(taken, true).outcome, Outcome::selectionChangedDuringCapture);
}

TEST_F(CodexSelectionCaptureTest, TheStoreCapturesTheCurrentSelectionInOneStep) {
    select("r1", "r2");
    const auto selection = *store->beginSelectionGesture(processIdentifier, 9);
    EXPECT_EQ(store->captureCurrentSelection(root(), processIdentifier, selection, 9, 3), Outcome::captured);
    EXPECT_TRUE(store->settlementFacts(selection, processIdentifier, 3).isStableSuccessfulProof);
    EXPECT_EQ(store->captureCurrentSelection(root(), processIdentifier, selection + 1, 9, 4),
              Outcome::storeSelectionIdentifierMismatch);
    rootAvailable = false;
    EXPECT_EQ(store->captureCurrentSelection(std::nullopt, processIdentifier, selection, 9, 5),
              Outcome::invalidRootProcess);
}

TEST_F(CodexSelectionCaptureTest, BoundsTheTextsOfTheExchange) {
    struct Case {
        const char* what;
        std::string userText;
        std::string reply;
        Outcome outcome;
    };
    const std::string reply = "The key includes the time stamp, so the key changes on every run.";
    for (const auto& c : std::vector<Case>{
             {"a user turn of 200000 units", std::string(200000, 'u'), reply, Outcome::captured},
             {"a user turn of 200001 units", std::string(200001, 'u'), reply, Outcome::candidateMessageTooLarge},
             {"a reply of 200000 units", "Why?", reply + std::string(200000 - reply.size(), 'r'), Outcome::captured},
             {"a reply of 200001 units", "Why?", reply + std::string(200001 - reply.size(), 'r'),
              Outcome::candidateMessageTooLarge},
             {"a reply without the excerpt", "Why?", "Something else.", Outcome::candidateSelectionAnchorUnavailable},
         }) {
        SCOPED_TRACE(c.what);
        setString("userText", "AXValue", c.userText);
        setString("replyText", "AXValue", c.reply);
        const auto attempt =
            CaptureReader::candidateAttempt("the time stamp", "The key includes ", ", so", element("replyText"),
                                            element("replyText"), processIdentifier, "1a2b", reader);
        EXPECT_EQ(attempt.outcome, c.outcome);
    }
}

TEST_F(CodexSelectionCaptureTest, RefusesCandidatesWhoseInputsOrScopesDoNotHold) {
    const auto attempt = [&](std::string_view excerpt, std::string_view start, std::string_view end,
                             int32_t process = 0, std::string_view window = "1a2b") {
        return CaptureReader::candidateAttempt(excerpt, "", "", element(start), element(end),
                                               process == 0 ? processIdentifier : process, window, reader)
            .outcome;
    };
    EXPECT_EQ(attempt(" \n ", "replyText", "replyText"), Outcome::candidateInputInvalid);
    EXPECT_EQ(attempt("the time stamp", "replyText", "replyText", -1), Outcome::candidateInputInvalid);
    EXPECT_EQ(attempt("the time stamp", "replyText", "replyText", 0, ""), Outcome::candidateInputInvalid);
    EXPECT_EQ(attempt("the time stamp", "composer", "replyText"), Outcome::responseStartScopeInvalid);
    EXPECT_EQ(attempt("the time stamp", "replyText", "composer"), Outcome::responseEndScopeInvalid);
    EXPECT_EQ(attempt("the time stamp", "replyText", "replyText"), Outcome::captured);
}

}  // namespace
}  // namespace corvaline::testing
