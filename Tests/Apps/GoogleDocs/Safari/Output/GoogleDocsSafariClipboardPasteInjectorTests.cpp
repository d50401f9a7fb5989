#include "Apps/GoogleDocs/Safari/Output/GoogleDocsSafariClipboardPasteInjector.h"

#include "InputEvents/Models/CorvalineEventUserData.h"
#include "Platform/Desktop/Pasteboard.h"
#include "Platform/EventServices/KeyboardLayout.h"
#include "Platform/EventServices/SimulatedEventHost.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using desktop::Pasteboard;
using desktop::PasteboardItem;
using eventservices::EventField;
using eventservices::EventFlag;
using eventservices::EventType;
using eventservices::KeyboardLayout;
using eventservices::SimulatedInputSystem;
using Route = SimulatedInputSystem::Route;

constexpr uint16_t usVKey = 9;
constexpr uint16_t usKKey = 40;

auto toProcess(int32_t process) { return SuggestionKeyboardEventPostDestination::processIdentifier(process); }

class GoogleDocsSafariClipboardPasteInjectorTest : public testing::SurfaceAdapterTest {
protected:
    GoogleDocsSafariClipboardPasteInjectorTest() : notes(desktop.launch(testing::accessibilityFixture("notes-note.json"))) {
        // What the user had copied: rich text with a plain fallback, and an image.
        PasteboardItem richText;
        richText.setString("{\\rtf1 lunch}", "public.rtf");
        richText.setString("lunch");
        PasteboardItem image;
        image.setData("public.png", desktop::PasteboardData{0x89, 0x50});
        Pasteboard::general()->writeObjects({richText, image});
        userItems = Pasteboard::general()->items();
    }
    // Nothing posted here may land in the next test's world.
    ~GoogleDocsSafariClipboardPasteInjectorTest() override { EXPECT_TRUE(SimulatedInputSystem::shared().waitUntilIdle()); }

    std::string body() const { return desktop.focusedField(notes).value_or(FieldContents{}).text; }
    std::vector<SimulatedInputSystem::Posting> postings() const { return SimulatedInputSystem::shared().postings(); }
    size_t writes() const { return desktop.pasteboardWrites().size(); }

    using FieldContents = desktop::SimulatedDesktop::FieldContents;
    int32_t notes;
    std::vector<PasteboardItem> userItems;
    std::shared_ptr<GoogleDocsSafariClipboardPasteInjector> injector =
        std::make_shared<GoogleDocsSafariClipboardPasteInjector>();
};

TEST_F(GoogleDocsSafariClipboardPasteInjectorTest, PastesWithMarkedCommandVAndGivesTheUsersItemsBack) {
    struct Case {
        const char* name;
        std::optional<int32_t> process;
        Route route;
    };
    const Case cases[] = {
        {"to the process", 5201, Route::process},
        {"through the session tap", std::nullopt, Route::sessionEventTap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.reset();
        notes = desktop.launch(testing::accessibilityFixture("notes-note.json"));
        desktop.activate(notes);
        Pasteboard::general()->writeObjects(userItems);
        injector = std::make_shared<GoogleDocsSafariClipboardPasteInjector>();

        int asked = 0;
        const auto shouldContinue = [&] { return ++asked > 0; };
        const auto result = c.process ? injector->paste(" and bread", toProcess(*c.process), shouldContinue)
                                      : injector->paste(" and bread", shouldContinue);
        ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());
        EXPECT_TRUE(result->succeeded());
        EXPECT_EQ(result->reason(), "postedPasteCommand");
        EXPECT_EQ(result->pastedText(), " and bread");
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(body(), "Milk and bread\nEggs");
        EXPECT_EQ(Pasteboard::general()->string(), " and bread");

        const auto posted = postings();
        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[0].event.type(), EventType::keyDown);
        EXPECT_EQ(posted[1].event.type(), EventType::keyUp);
        for (const auto& posting : posted) {
            EXPECT_EQ(posting.route, c.route);
            EXPECT_EQ(posting.destinationProcess, c.process);
            EXPECT_EQ(posting.event.integerField(EventField::keyCode), usVKey);
            EXPECT_EQ(posting.event.flags(), EventFlag::command);
            EXPECT_TRUE(CorvalineEventUserData::isGeneratedByCorvaline(posting.event));
        }

        // A paste while this one's restore is pending changes nothing.
        const auto writesBefore = writes();
        EXPECT_EQ(injector->paste(" again", toProcess(notes), [] { return true; })->reason(),
                  "pasteboardLeaseAlreadyActive");
        EXPECT_EQ(writes(), writesBefore);
        EXPECT_EQ(Pasteboard::general()->string(), " and bread");

        result->restorePasteboard();
        EXPECT_TRUE(result->didRestorePasteboard());
        EXPECT_EQ(Pasteboard::general()->items(), userItems);
        // Once only: a second restore writes nothing, and the next paste may go.
        const auto writesAfterRestore = writes();
        result->restorePasteboard();
        EXPECT_EQ(writes(), writesAfterRestore);
        EXPECT_TRUE(injector->paste(" again", toProcess(notes), [] { return true; })->succeeded());
        ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());
    }
}

TEST_F(GoogleDocsSafariClipboardPasteInjectorTest, EveryFailureSaysWhyAndLeavesTheUsersPasteboard) {
    struct Case {
        const char* name;
        std::string text;
        std::function<bool(int asked)> shouldContinue;
        std::function<void()> arrange;
        std::string reason;
        bool touchesPasteboard;
        int asked;
    };
    const auto always = [](int) { return true; };
    const Case cases[] = {
        {"empty text", "", always, nullptr, "emptyText", false, 0},
        {"stopped before the pasteboard", " x", [](int) { return false; }, nullptr, "cancelledBeforePaste", false, 1},
        {"string refused", " x", always, [] { desktop::SimulatedDesktop::shared().setPasteboardRefusesStrings(true); },
         "pasteboardSetStringFailed", true, 1},
        {"no key types v", " x", always, [] { KeyboardLayout::setKey(usVKey, std::nullopt); },
         "pasteCommandVirtualKeyUnavailable", true, 1},
        {"stopped before posting", " x", [](int asked) { return asked == 1; }, nullptr, "cancelledBeforePastePost", true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pasteboard::general()->clearContents();
        Pasteboard::general()->writeObjects(userItems);
        if (c.arrange) c.arrange();
        const auto writesBefore = writes();
        const auto postingsBefore = postings().size();

        int asked = 0;
        const auto result = injector->paste(c.text, toProcess(notes), [&] { return c.shouldContinue(++asked); });
        EXPECT_FALSE(result->succeeded());
        EXPECT_EQ(result->reason(), c.reason);
        EXPECT_EQ(result->pastedText(), "");
        EXPECT_FALSE(result->hasRestorePasteboardHandler());
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(postings().size(), postingsBefore);
        EXPECT_EQ(Pasteboard::general()->items(), userItems);
        EXPECT_EQ(writes() > writesBefore, c.touchesPasteboard);

        desktop.setPasteboardRefusesStrings(false);
        KeyboardLayout::reset();
    }
    // The lease of every failed paste was finished.
    EXPECT_TRUE(injector->paste(" ok", toProcess(notes), [] { return true; })->succeeded());
}

TEST_F(GoogleDocsSafariClipboardPasteInjectorTest, ACopyMadeAfterThePasteStaysOnThePasteboard) {
    const auto result = injector->paste(" x", toProcess(notes), [] { return true; });
    ASSERT_TRUE(result->succeeded());
    Pasteboard::general()->clearContents();
    Pasteboard::general()->setString("the user's new copy");
    result->restorePasteboard();
    EXPECT_EQ(Pasteboard::general()->items(), std::vector{PasteboardItem::text("the user's new copy")});
    // The saved items were dropped with the lease, not kept for a later paste.
    const auto next = injector->paste(" y", toProcess(notes), [] { return true; });
    next->restorePasteboard();
    EXPECT_EQ(Pasteboard::general()->items(), std::vector{PasteboardItem::text("the user's new copy")});
}

TEST_F(GoogleDocsSafariClipboardPasteInjectorTest, RestoresOnlyWhatCouldBeReadAndNothingWhenNothingWasThere) {
    struct Case {
        const char* name;
        std::vector<PasteboardItem> before;
        std::vector<PasteboardItem> after;
    };
    PasteboardItem mixed;
    mixed.setData("com.example.promised", std::nullopt);
    mixed.setString("kept");
    PasteboardItem unreadable;
    unreadable.setData("com.example.promised", std::nullopt);
    const Case cases[] = {
        {"empty", {}, {}},
        {"an unreadable type is left out", {mixed}, {PasteboardItem::text("kept")}},
        {"an item with nothing readable is left out", {unreadable, PasteboardItem::text("kept")}, {PasteboardItem::text("kept")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pasteboard::general()->clearContents();
        Pasteboard::general()->writeObjects(c.before);
        const auto result = injector->paste(" x", toProcess(notes), [] { return true; });
        ASSERT_TRUE(result->succeeded());
        result->restorePasteboard();
        EXPECT_EQ(Pasteboard::general()->items(), c.after);
    }
}

TEST_F(GoogleDocsSafariClipboardPasteInjectorTest, TheRestoreOutlivesTheInjector) {
    const auto result = injector->paste(" x", toProcess(notes), [] { return true; });
    ASSERT_TRUE(result->succeeded());
    injector.reset();
    result->restorePasteboard();
    EXPECT_EQ(Pasteboard::general()->items(), userItems);
}

TEST_F(GoogleDocsSafariClipboardPasteInjectorTest, FindsTheKeyThatTypesVOnTheCurrentLayout) {
    struct Case {
        const char* name;
        std::map<uint16_t, std::optional<std::u16string>> layout;
        uint16_t keyCode;
    };
    const Case cases[] = {
        {"US", {}, usVKey},
        // A layout that swaps the two keys.
        {"v elsewhere", {{usVKey, u"k"}, {usKKey, u"v"}}, usKKey},
        {"upper case counts", {{usVKey, u"k"}, {usKKey, u"V"}}, usKKey},
        {"back to US", {}, usVKey},
    };
    desktop.activate(notes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardLayout::switchLayout(c.layout);
        const auto before = postings().size();
        const auto result = injector->paste("!", [] { return true; });
        ASSERT_TRUE(result->succeeded());
        ASSERT_TRUE(SimulatedInputSystem::shared().waitUntilIdle());
        const auto posted = postings();
        ASSERT_EQ(posted.size(), before + 2);
        EXPECT_EQ(posted[before].event.integerField(EventField::keyCode), c.keyCode);
        EXPECT_EQ(posted[before + 1].event.integerField(EventField::keyCode), c.keyCode);
        result->restorePasteboard();
    }
    // Every paste landed: the application read the same layout.
    EXPECT_EQ(body(), "Milk!!!!\nEggs");
}

}  // namespace
}  // namespace corvaline
