#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

#include "InputEvents/Models/CorvalineEventUserData.h"
#include "Platform/EventServices/SimulatedEventHost.h"
#include "Platform/EventServices/SimulatedInputSystem.h"

#include "Tests/SurfaceAdapters/SurfaceAdaptersTestSupport.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using eventservices::EventType;
using eventservices::SimulatedInputSystem;
using Route = SimulatedInputSystem::Route;

class NativeKeyboardTextInjectorTest : public testing::SurfaceAdapterTest {
protected:
    std::vector<SimulatedInputSystem::Posting> postings() const { return SimulatedInputSystem::shared().postings(); }

    NativeKeyboardTextInjector injector;
};

TEST_F(NativeKeyboardTextInjectorTest, PostsOneMarkedUnicodeKeyPairCarryingTheWholeText) {
    struct Case {
        const char* name;
        std::optional<int32_t> process;
        std::string text;
        std::u16string units;
    };
    const Case cases[] = {
        {"to a process", 4101, " tomorrow at noon", u" tomorrow at noon"},
        {"to the session tap", std::nullopt, " see you", u" see you"},
        {"outside the basic plane as surrogate pairs", 4101, " 🎉 done 𝄞", u" 🎉 done 𝄞"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.reset();
        int asked = 0;
        const auto destination = c.process ? SuggestionKeyboardEventPostDestination::processIdentifier(*c.process)
                                           : SuggestionKeyboardEventPostDestination::sessionEventTap();
        const auto result = injector.inject(c.text, destination, [&] { return ++asked > 0; });
        EXPECT_EQ(result, NativeTextInjectionResult::posted());
        EXPECT_EQ(result.reason, "postedUnicodeKeyboardEvents");
        EXPECT_EQ(asked, 2);
        const auto posted = postings();
        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[0].event.type(), EventType::keyDown);
        EXPECT_EQ(posted[1].event.type(), EventType::keyUp);
        for (const auto& posting : posted) {
            EXPECT_EQ(posting.route, c.process ? Route::process : Route::sessionEventTap);
            EXPECT_EQ(posting.destinationProcess, c.process);
            EXPECT_EQ(posting.event.integerField(eventservices::EventField::keyCode), 0);
            EXPECT_EQ(posting.event.unicodeString(), c.units);
            EXPECT_EQ(posting.poster, eventservices::currentProcessIdentifier());
            EXPECT_TRUE(CorvalineEventUserData::isGeneratedByCorvaline(posting.event));
        }
    }
    EXPECT_EQ(std::u16string(u" 🎉").size(), 3u);
}

TEST_F(NativeKeyboardTextInjectorTest, TheTwoArgumentFormPostsToTheSessionTap) {
    const NativeTextInjecting& injecting = injector;
    EXPECT_EQ(injecting.inject(" ok", [] { return true; }), NativeTextInjectionResult::posted());
    const auto posted = postings();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].route, Route::sessionEventTap);
}

TEST_F(NativeKeyboardTextInjectorTest, PostsNothingWhenToldToStopOrGivenNothing) {
    int asked = 0;
    EXPECT_EQ(injector.inject("", SuggestionKeyboardEventPostDestination::processIdentifier(7), [&] { return ++asked > 0; }),
              NativeTextInjectionResult::notAttempted("emptyText"));
    EXPECT_EQ(asked, 0);

    EXPECT_EQ(injector.inject(" x", SuggestionKeyboardEventPostDestination::processIdentifier(7), [] { return false; }),
              NativeTextInjectionResult::cancelledBeforeAttempt());

    // Ready to post, then told to stop just before: still nothing posted.
    asked = 0;
    EXPECT_EQ(injector.inject(" x", SuggestionKeyboardEventPostDestination::processIdentifier(7),
                              [&] { return ++asked == 1; }),
              NativeTextInjectionResult::cancelledBeforeAttempt());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(postings().empty());
}

TEST(NativeTextInjectionResultTest, MapsToTheHandoffsInjectionResult) {
    struct Case {
        const char* name;
        NativeTextInjectionResult result;
        bool attempted;
        bool posted;
        std::string reason;
    };
    const Case cases[] = {
        {"posted", NativeTextInjectionResult::posted(), true, true, "postedUnicodeKeyboardEvents"},
        {"cancelled", NativeTextInjectionResult::cancelledBeforeAttempt(), false, false, "cancelledBeforeAttempt"},
        {"not attempted", NativeTextInjectionResult::notAttempted("emptyText"), false, false, "emptyText"},
        {"failed", NativeTextInjectionResult::failed("keyboardEventCreationFailed"), true, false,
         "keyboardEventCreationFailed"},
        {"failed without a reason", NativeTextInjectionResult::failed(""), true, false, "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mapped = nativeTextInjection(c.result, {{"surface", "messages"}});
        EXPECT_EQ(mapped.attempted(), c.attempted);
        EXPECT_EQ(mapped.posted(), c.posted);
        EXPECT_EQ(mapped.succeeded(), c.posted);
        EXPECT_EQ(mapped.reason(), c.reason);
    }
}

}  // namespace
}  // namespace corvaline
