#include "Application/UI/Onboarding/OnboardingComponents.h"
#include "Application/UI/SymbolImage.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

TEST(OnboardingComponentsTest, StepRowLooksFollowTheState) {
    const OnboardingStepInfo model{.symbol = "arrow.down.circle", .title = "Model"};
    const OnboardingStepRow complete{.step = model, .state = OnboardingStepState::complete};
    EXPECT_EQ(complete.badgeSymbol(), "checkmark") << "whatever the step's symbol";
    EXPECT_EQ(complete.badgeFill(), ViewColor::green());
    EXPECT_EQ(complete.symbolColor(), ViewColor::white());
    EXPECT_FALSE(complete.isTitleSemibold());
    EXPECT_EQ(complete.titleColor(), ViewColor::primary());
    EXPECT_EQ(complete.background(), ViewColor::clear());

    const OnboardingStepRow current{.step = model, .state = OnboardingStepState::current};
    EXPECT_EQ(current.badgeSymbol(), "arrow.down.circle");
    EXPECT_EQ(current.badgeFill(), ViewColor::accent(0.18));
    EXPECT_EQ(current.symbolColor(), ViewColor::accent());
    EXPECT_TRUE(current.isTitleSemibold());
    EXPECT_EQ(current.background(), ViewColor::primary(0.08));

    const OnboardingStepRow upcoming{.step = model, .state = OnboardingStepState::upcoming};
    EXPECT_EQ(upcoming.badgeFill(), ViewColor::secondary(0.12));
    EXPECT_EQ(upcoming.symbolColor(), ViewColor::secondary());
    EXPECT_EQ(upcoming.titleColor(), ViewColor::secondary());
}

TEST(OnboardingComponentsTest, TextsShownAsTheComponentsDrawThem) {
    EXPECT_EQ((OnboardingPage{.eyebrow = "Local model", .title = "", .subtitle = ""}.displayedEyebrow()), "LOCAL MODEL");
    EXPECT_EQ((OnboardingPage{.eyebrow = "macOS access", .title = "", .subtitle = ""}.displayedEyebrow()), "MACOS ACCESS");

    // A waving hand with a skin tone is one character of two scalars.
    EXPECT_EQ((ChatBubble{.sender = "\U0001F44B\U0001F3FDSam", .message = "Hi"}.avatarText()), "\U0001F44B\U0001F3FD");
    EXPECT_EQ((ChatBubble{.sender = "Marlow", .message = ""}.avatarText()), "M");
    EXPECT_EQ((ChatBubble{.sender = "", .message = "Hi"}.avatarText()), "");
    EXPECT_EQ((InstructionStep{.number = 4, .text = ""}.numberText()), "4");
}

TEST(OnboardingComponentsTest, ChecklistReadyRowPermissionCardAndInlineStatusLooks) {
    const DemoChecklistRow both{.done = true, .active = true, .keyLabel = "Tab", .description = ""};
    EXPECT_EQ(both.symbol(), "checkmark.circle.fill");
    EXPECT_EQ(both.symbolColor(), ViewColor::green());
    EXPECT_EQ(both.keyCapFill(), ViewColor::secondary(0.18)) << "the key cap follows active alone";
    const DemoChecklistRow active{.done = false, .active = true, .keyLabel = "Esc", .description = ""};
    EXPECT_EQ(active.symbol(), "circle");
    EXPECT_EQ(active.symbolColor(), ViewColor::accent());
    const DemoChecklistRow idle{.done = false, .active = false, .keyLabel = "Esc", .description = ""};
    EXPECT_EQ(idle.symbolColor(), ViewColor::secondary());
    EXPECT_EQ(idle.keyCapFill(), ViewColor::secondary(0.1));

    EXPECT_EQ((ReadyRow{.symbol = "menubar.rectangle", .text = ""}.color()), ViewColor::primary());
    EXPECT_EQ((ReadyRow{.symbol = "checkmark.circle.fill", .text = ""}.color()), ViewColor::green());
    EXPECT_EQ((ReadyRow{.symbol = "Checkmark", .text = ""}.color()), ViewColor::primary()) << "case-sensitive";

    int actions = 0;
    PermissionCard card{.icon = "accessibility", .title = "", .description = "", .isGranted = false, .buttonLabel = "Turn On", .action = [&actions] { ++actions; }};
    EXPECT_TRUE(card.showsButton());
    EXPECT_EQ(card.iconColor(), ViewColor::accent());
    EXPECT_EQ(card.border(), ViewColor::primary(0.08));
    card.isGranted = true;
    EXPECT_FALSE(card.showsButton());
    EXPECT_EQ(card.iconColor(), ViewColor::green());
    EXPECT_EQ(card.circleFill(), ViewColor::green(0.13));
    EXPECT_EQ(card.border(), ViewColor::green(0.45));
    EXPECT_EQ(actions, 0) << "the card never runs its own action";

    const OnboardingInlineStatus status{.symbol = "exclamationmark.circle.fill", .text = "", .tint = ViewColor::red()};
    EXPECT_EQ(status.background(), ViewColor::red(0.1));
    EXPECT_EQ(status.border(), ViewColor::red(0.2));
}

TEST(OnboardingComponentsTest, EverySymbolTheOnboardingUsesHasAnIcon) {
    for (const char* symbol : {"sparkles", "accessibility", "arrow.down.circle", "text.cursor", "checkmark.seal", "checkmark",
                               "lock.shield", "keyboard", "text.bubble", "lock.shield.fill", "bolt.fill",
                               "checkmark.circle.fill", "arrow.down.circle.fill", "exclamationmark.triangle.fill",
                               "exclamationmark.circle.fill", "arrow.clockwise", "circle", "menubar.rectangle"}) {
        EXPECT_FALSE(SymbolImage::glyph(symbol).empty()) << symbol;
    }
    EXPECT_TRUE(SymbolImage::glyph("no.such.symbol").empty());
}

}  // namespace
}  // namespace corvaline
