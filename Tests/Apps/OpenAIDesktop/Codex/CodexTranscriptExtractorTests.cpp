#include "Tests/Apps/OpenAIDesktop/Codex/CodexTranscriptTestSupport.h"

#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Read = CodexTranscriptRead;
using Unit = CodexAgentMessageUnit;
using Omission = SurfaceContextOmission;
using Reason = SurfaceContextUnavailableReason;

const std::vector<CodexTranscriptExchange>& exchangesOf(const Read& read) {
    static const std::vector<CodexTranscriptExchange> none;
    const auto* exchanges = read.transcript();
    return exchanges ? *exchanges : none;
}

std::vector<std::string> unitTexts(const CodexTranscriptExchange& exchange) {
    std::vector<std::string> texts;
    for (const auto& unit : exchange.agentMessageUnits) texts.push_back(unit.text);
    return texts;
}

class CodexTranscriptExtractorTest : public CodexTranscriptTest {
protected:
    void SetUp() override { load("codex-thread-transcript.json"); }
};

TEST_F(CodexTranscriptExtractorTest, ReadsAThreadIntoExchangesWithUnits) {
    const auto read = this->read();
    ASSERT_TRUE(read.is<Read::Proven>()) << read.value.index();
    const auto& exchanges = exchangesOf(read);
    ASSERT_EQ(exchanges.size(), 2u);

    EXPECT_EQ(exchanges[0].userTurn.text(), "Fix the failing build\nand add a test.\n```\nmake check\n```");
    const std::vector<std::string> reply{
        "The linker misses a library.",
        "1. Check the linker flags",
        "2. Rerun the tests",
        "Next steps",
        "```\nmake clean\nmake\n```",
        "Name | Value\na | 1",
    };
    EXPECT_EQ(unitTexts(exchanges[0]), reply);
    EXPECT_EQ(exchanges[0].agentMessageUnits[3].kind, Unit::Kind::heading);
    EXPECT_EQ(exchanges[0].agentMessageUnits[4].kind, Unit::Kind::content);
    EXPECT_EQ(exchanges[0].agentMessage,
              "The linker misses a library.\n1. Check the linker flags\n2. Rerun the tests\nNext steps\n"
              "```\nmake clean\nmake\n```\nName | Value\na | 1");

    EXPECT_EQ(exchanges[1].userTurn, CodexUserTurn::responseAnnotations({.count = 2}));
    EXPECT_EQ(exchanges[1].agentMessage, "Both comments are addressed.");
}

TEST_F(CodexTranscriptExtractorTest, PlacesOnlyWhatItCanProve) {
    // Each edit of the thread, and what the read becomes.
    struct Case {
        const char* name;
        std::function<void()> edit;
        std::optional<Read> expected = std::nullopt;  // when absent: the first exchange is dropped
    };
    const auto unsupported = Read::unavailable(Reason::unsupportedStructure);
    const auto readFailed = Read::unavailable(Reason::readFailed);
    const std::vector<Case> cases{
        // An inline code comment summary is proven only with a view button for every comment; an
        // unproven one is top-level text nobody placed, which drops the first exchange.
        {"summary with one view button missing", [this] { setString("viewComment2", "AXDescription", "Open"); }},
        {"summary icon of another size",
         [this] { host->setAttribute(processIdentifier, "commentIcon", "AXDOMClassList", classAnswer({"size-4"})); }},
        {"speaker heading with an extra class",
         [this] {
             host->setAttribute(processIdentifier, "agentHeading", "AXDOMClassList",
                                classAnswer({"sr-only", "select-none", "x"}));
             add("agentHeading", codexElement("agentHeadingLabel", "AXStaticText", {}, {{"AXValue", "ChatGPT said:"}}));
         }},
        {"expanded annotations attachment", [this] { setBool("attachmentButton", "AXExpanded", true); }, unsupported},
        {"unreadable annotations popup flag", [this] { failReads("attachmentButton", "AXHasPopup"); }, readFailed},
        {"control without a label", [this] { remove("agentCopy", "AXDescription"); }, readFailed},
        {"edit control of a user message", [this] { setString("userCopy", "AXDescription", "Edit user message"); }},
        {"unreadable classes of a bubble", [this] { failReads("userBubble", "AXDOMClassList"); }, readFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        load("codex-thread-transcript.json");
        c.edit();
        const auto read = this->read();
        if (c.expected) {
            EXPECT_EQ(read, *c.expected);
            continue;
        }
        // A dropped first exchange: only the annotation turn is left.
        ASSERT_TRUE(read.is<Read::Partial>());
        EXPECT_EQ(read.as<Read::Partial>()->omission, Omission::factsOmittedFromOtherwiseProvenContext);
        ASSERT_EQ(exchangesOf(read).size(), 1u);
        EXPECT_TRUE(exchangesOf(read)[0].userTurn.is<CodexUserTurn::ResponseAnnotations>());
    }
}

TEST_F(CodexTranscriptExtractorTest, ProvesTablesAndRefusesHostileCounts) {
    const int64_t huge = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* name;
        std::function<void()> edit;
        // What becomes of the table: its text kept, a fragment gap (the reply is kept without it),
        // a boundary gap (the exchange is dropped) or a failed read.
        enum class Outcome { table,
                             tableWithGap,
                             fragmentGap,
                             boundaryGap,
                             readFailed } outcome;
    };
    using Outcome = Case::Outcome;
    const std::vector<Case> cases{
        {"a wrong row index", [this] { setInt("cell21", "AXARIARowIndex", 3); }, Outcome::fragmentGap},
        {"11 by 11 cells",
         [this] {
             setInt("table", "AXARIARowCount", 11);
             setInt("table", "AXARIAColumnCount", 11);
         },
         Outcome::fragmentGap},
        {"no rows", [this] { setInt("table", "AXARIARowCount", 0); }, Outcome::fragmentGap},
        {"a negative row count", [this] { setInt("table", "AXARIARowCount", -3); }, Outcome::fragmentGap},
        {"counts whose sum overflows",
         [this] {
             setInt("table", "AXARIARowCount", huge);
             setInt("table", "AXARIAColumnCount", huge);
         },
         Outcome::fragmentGap},
        {"counts whose product overflows",
         [this] {
             setInt("table", "AXARIARowCount", int64_t{1} << 32);
             setInt("table", "AXARIAColumnCount", int64_t{1} << 32);
         },
         Outcome::fragmentGap},
        {"an absent column count", [this] { remove("table", "AXARIAColumnCount"); }, Outcome::fragmentGap},
        {"an unreadable row count", [this] { failReads("table", "AXARIARowCount"); }, Outcome::readFailed},
        {"a column naming other cells",
         [this] { setElements("column1", "AXChildren", {"cell12", "cell22"}); }, Outcome::fragmentGap},
        {"a header naming the body row",
         [this] { setElements("tableHeader", "AXChildren", {"cell21", "cell22"}); }, Outcome::fragmentGap},
        {"text beside the table", [this] { addParagraph("tableGroup", "tableNote", "See above"); },
         Outcome::tableWithGap},
        {"a first child that is no table", [this] { setString("table", "AXRole", "AXGroup"); }, Outcome::boundaryGap},
        {"a first child without a role", [this] { remove("table", "AXRole"); }, Outcome::boundaryGap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        load("codex-thread-transcript.json");
        c.edit();
        const auto read = this->read();
        const auto& exchanges = exchangesOf(read);
        switch (c.outcome) {
            case Outcome::table:
                EXPECT_TRUE(read.is<Read::Proven>());
                break;
            case Outcome::tableWithGap:
            case Outcome::fragmentGap: {
                ASSERT_TRUE(read.is<Read::Partial>());
                EXPECT_EQ(read.as<Read::Partial>()->omission, Omission::factsOmittedFromOtherwiseProvenContext);
                ASSERT_EQ(exchanges.size(), 2u);
                const auto units = unitTexts(exchanges[0]);
                const bool hasTable = !units.empty() && units.back() == "Name | Value\na | 1";
                EXPECT_EQ(hasTable, c.outcome == Outcome::tableWithGap);
                EXPECT_EQ(units.size(), hasTable ? 6u : 5u);
                break;
            }
            case Outcome::boundaryGap:
                ASSERT_TRUE(read.is<Read::Partial>());
                ASSERT_EQ(exchanges.size(), 1u);
                EXPECT_TRUE(exchanges[0].userTurn.is<CodexUserTurn::ResponseAnnotations>());
                break;
            case Outcome::readFailed: EXPECT_EQ(read, Read::unavailable(Reason::readFailed)); break;
        }
    }
}

// --- Windows of long threads ---

class CodexTranscriptWindowTest : public CodexTranscriptTest {
protected:
    void SetUp() override { loadEmptyThread(); }

    // One exchange: heading, message, agent heading, `paragraphs` paragraphs, end control.
    void addExchange(const std::string& prefix, int paragraphs) {
        addUserHeading(prefix + "userHeading");
        addUserMessage(prefix + "user", "Question " + prefix);
        addAgentHeading(prefix + "agentHeading");
        for (int index = 0; index < paragraphs; ++index) {
            addParagraph("content", prefix + "p" + std::to_string(index), "Line " + std::to_string(index));
        }
        addButton(prefix + "fork", "Fork from this point");
    }
    void addFillers(const std::string& prefix, int count) {
        for (int index = 0; index < count; ++index) {
            add("content", codexElement(prefix + std::to_string(index), "AXGroup", {"_paragraph_f"}));
        }
    }
    // The attributes requested of the element `id`.
    std::set<std::string> requested(const std::string& id) const {
        std::set<std::string> attributes;
        for (const auto& request : host->requests()) {
            if (request.elementId == id) attributes.insert(request.attribute);
        }
        return attributes;
    }
};

TEST_F(CodexTranscriptWindowTest, SearchesBackForTheUserHeadingOfALongThread) {
    // 97 children with the only proven user heading at index 0: the backward search finds it
    // and the window covers the whole thread.
    addExchange("a", 93);
    const auto read = this->read();
    ASSERT_TRUE(read.is<Read::Proven>());
    EXPECT_EQ(exchangesOf(read).at(0).agentMessageUnits.size(), 93u);
}

TEST_F(CodexTranscriptWindowTest, AsksChildrenBeforeTheWindowForNothingButRolesAndHeadings) {
    // 200 children and no proven user heading: every child is asked for its role (and the one
    // heading for its text and classes) and the read fails.
    add("content", codexElement("fakeHeading", "AXHeading", {"sr-only", "select-none", "x"}, {{"AXTitle", "You said:"}}));
    addFillers("f", 199);
    host->clearRequests();
    EXPECT_EQ(read(), Read::unavailable(Reason::readFailed));
    EXPECT_EQ(requested("f0"), (std::set<std::string>{"AXRole"}));
    EXPECT_EQ(requested("f150"), (std::set<std::string>{"AXRole"}));
    EXPECT_EQ(requested("fakeHeading"), (std::set<std::string>{"AXRole", "AXTitle", "AXDOMClassList"}));

    // 50 children and no heading at all: read from the first child.
    loadEmptyThread();
    addUserMessage("user", "Hi");
    addParagraph("content", "reply", "Hello");
    addButton("fork", "Fork from this point");
    addFillers("g", 47);
    ASSERT_TRUE(read().is<Read::Proven>());
}

TEST_F(CodexTranscriptWindowTest, StartsAWindowInsideTheThreadOnAUserTurn) {
    // 122 children with a proven heading inside the last 96: the window starts 96 from the end
    // and its leading children before that heading are dropped.
    addFillers("early", 30);
    addExchange("a", 88);
    host->clearRequests();
    const auto read = this->read();
    ASSERT_TRUE(read.is<Read::Partial>());
    EXPECT_EQ(read.as<Read::Partial>()->omission, Omission::leadingFactsOutsideReadCapacity);
    EXPECT_EQ(exchangesOf(read).at(0).userTurn.text(), "Question a");
    EXPECT_TRUE(requested("early0").empty());
    EXPECT_TRUE(requested("early25").empty());
    EXPECT_FALSE(requested("early26").empty());

    // No proven heading in the last 96: the backward search starts the window at the nearest
    // one, and what lies before it is never asked.
    loadEmptyThread();
    addFillers("early", 10);
    addExchange("a", 0);
    addExchange("b", 96);
    host->clearRequests();
    const auto searched = this->read();
    ASSERT_TRUE(searched.is<Read::Partial>());
    EXPECT_EQ(exchangesOf(searched).size(), 1u);
    EXPECT_EQ(exchangesOf(searched).at(0).userTurn.text(), "Question b");
    EXPECT_TRUE(requested("early9").empty());
    EXPECT_TRUE(requested("auser").empty());
    EXPECT_EQ(requested("bp0"), (std::set<std::string>{"AXRole", "AXDOMClassList", "AXChildren"}));
}

// --- Budget and cancellation ---

TEST_F(CodexTranscriptWindowTest, SharesOneVisitBudgetAcrossTheRead) {
    // Window children, the message's text and every list item are visits: 94 + 1 + 1705 = 1800.
    addUserHeading("userHeading");
    addUserMessage("user", "Many lists");
    addAgentHeading("agentHeading");
    for (int list = 0; list < 90; ++list) {
        const auto id = add("content", codexElement("list" + std::to_string(list), "AXList", {}));
        const int items = list < 89 ? 19 : 14;
        for (int item = 0; item < items; ++item) {
            add(id, codexElement(id + "-" + std::to_string(item), "AXStaticText", {}, {{"AXValue", "item"}}));
        }
    }
    addButton("fork", "Fork from this point");
    EXPECT_TRUE(read().is<Read::Proven>());

    add("list89", codexElement("oneMore", "AXStaticText", {}, {{"AXValue", "item"}}));
    host->clearRequests();
    EXPECT_EQ(read(), Read::unavailable(Reason::readFailed));
    EXPECT_TRUE(requested("oneMore").empty());
}

TEST_F(CodexTranscriptExtractorTest, StopsAtTheCallingTasksCancellation) {
    TestExecutor executor;
    auto cancelledBeforeStart = Task<Read>::start([this]() -> Async<Read> { co_return read(); });
    cancelledBeforeStart.cancel();
    host->clearRequests();
    executor.runUntilIdle();
    EXPECT_EQ(cancelledBeforeStart.result(), Read::unavailable(Reason::readFailed));
    EXPECT_TRUE(host->requests().empty());

    // Cancelled at the n-th role read: in the window, and among the entries.
    for (const int cancelAt : {3, 21, 30}) {
        SCOPED_TRACE(cancelAt);
        std::optional<Task<Read>> task;
        int roleReads = 0;
        const HookedReader cancelling("AXRole", [&] {
            if (++roleReads == cancelAt) task->cancel();
        });
        task = Task<Read>::start([this, &cancelling]() -> Async<Read> { co_return read(cancelling); });
        executor.runUntilIdle();
        EXPECT_EQ(task->result(), Read::unavailable(Reason::readFailed));
        EXPECT_EQ(cancelling.reads, cancelAt);  // nothing is visited after the cancellation
    }

    // The same read outside any task, and in a task that is not cancelled.
    EXPECT_TRUE(read().is<Read::Proven>());
    auto running = Task<Read>::start([this]() -> Async<Read> { co_return read(); });
    executor.runUntilIdle();
    EXPECT_EQ(running.result(), read());
}

TEST_F(CodexTranscriptExtractorTest, AnswersWithoutATranscriptRoot) {
    EXPECT_EQ(CodexTranscriptExtractor::read(std::nullopt, reader), Read::unavailable(Reason::sourceMissing));
    host->modifyElement(processIdentifier, "content", [](ax::SimulatedElement& content) { content.children.clear(); });
    EXPECT_EQ(read(), Read::unavailable(Reason::readFailed));  // a content root without children
    remove("thread", "AXRole");
    EXPECT_EQ(read(), Read::unavailable(Reason::readFailed));
}

TEST_F(CodexTranscriptExtractorTest, ReadsAThreadOfOnlyChromeAsEmpty) {
    host->modifyElement(processIdentifier, "content", [](ax::SimulatedElement& content) { content.children.clear(); });
    add("content", codexElement("stamp", "AXStaticText", {}, {{"AXValue", "Monday 14:05"}}));
    add("content", codexElement("stopped", "AXStaticText", {}, {{"AXValue", "You stopped after 2m 3s"}}));
    add("content", codexElement("chrome", "AXGroup", {"outline-none"}));
    EXPECT_EQ(read(), Read::provenEmpty());
    addButton("share", "Share");
    EXPECT_EQ(read(), Read::unavailable(Reason::unsupportedStructure));
}

}  // namespace
}  // namespace corvaline::testing

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

TEST_F(CodexTranscriptTest, ReadsControlsInsideRepliesAndBubblesShownAsControls) {
    load("codex-thread-transcript.json");
    // A control inside a reply lends its trimmed label to the text, unless it is one of the reply's own
    // silent controls ("Good response" in the list stays out).
    add("agentParagraph", codexElement("openFile", "AXButton", {}, {{"AXDescription", " Open file"}}));
    // A message bubble exposed as a button: its children are its blocks.
    setString("userBubble", "AXRole", "AXButton");
    const auto read = this->read();
    ASSERT_TRUE(read.is<CodexTranscriptRead::Proven>());
    const auto& first = read.transcript()->at(0);
    EXPECT_EQ(first.userTurn.text(), "Fix the failing build\nand add a test.\nmake check");
    EXPECT_EQ(first.agentMessageUnits.at(0).text, "The linker misses a library.Open file");
    EXPECT_EQ(first.agentMessageUnits.at(2).text, "2. Rerun the tests");
}

}  // namespace
}  // namespace corvaline::testing

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

TEST_F(CodexTranscriptTest, ReadsFromAnyThread) {
    // The contracts read and the capture reader read off the main thread, several at a time.
    load("codex-thread-transcript.json");
    const auto expected = read();
    ASSERT_TRUE(expected.is<CodexTranscriptRead::Proven>());
    std::vector<CodexTranscriptRead> results(3, CodexTranscriptRead::provenEmpty());
    std::vector<std::thread> readers;
    for (size_t index = 0; index < results.size(); ++index) {
        readers.emplace_back([this, &results, index] { results[index] = read(); });
    }
    for (auto& thread : readers) thread.join();
    for (const auto& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace corvaline::testing
