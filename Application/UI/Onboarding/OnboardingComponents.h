#pragma once

// The pieces the onboarding window and its step pages are built from. Each is a value that
// takes everything it shows as fields (texts, symbol names, colours, a callback) and works out
// the looks that depend on them; the widgets draw exactly these. None owns state or starts work.

#include <functional>
#include <string>
#include <string_view>

#include "Application/UI/ViewColor.h"

namespace corvaline {

// One entry of the step rail.
struct OnboardingStepInfo {
    std::string symbol{};
    std::string title{};
    bool operator==(const OnboardingStepInfo&) const = default;
};

enum class OnboardingStepState { complete,
                                 current,
                                 upcoming };
std::string_view name(OnboardingStepState state);

struct OnboardingStepRow {
    OnboardingStepInfo step{};
    OnboardingStepState state = OnboardingStepState::upcoming;

    std::string badgeSymbol() const;
    ViewColor badgeFill() const;
    ViewColor symbolColor() const;
    bool isTitleSemibold() const { return state == OnboardingStepState::current; }
    ViewColor titleColor() const;
    ViewColor background() const;
    bool operator==(const OnboardingStepRow&) const = default;
};

// The frame of every step page: the header above the page's content.
struct OnboardingPage {
    static constexpr double headerMaxWidth = 560;

    std::string eyebrow{};
    std::string title{};
    std::string subtitle{};

    std::string displayedEyebrow() const;
    bool operator==(const OnboardingPage&) const = default;
};

struct WelcomeMetric {
    std::string symbol{};
    std::string title{};
    std::string subtitle{};
    ViewColor tint{};

    ViewColor circleFill() const { return tint.withOpacity(0.13); }
    bool operator==(const WelcomeMetric&) const = default;
};

struct PermissionCard {
    static constexpr double stateAnimationSeconds = 0.22;
    static constexpr std::string_view grantedSymbol = "checkmark.circle.fill";

    std::string icon{};
    std::string title{};
    std::string description{};
    bool isGranted = false;
    std::string buttonLabel{};
    std::function<void()> action{};

    ViewColor iconColor() const { return isGranted ? ViewColor::green() : ViewColor::accent(); }
    ViewColor circleFill() const { return iconColor().withOpacity(0.13); }
    // The button while not granted, the green check mark once granted.
    bool showsButton() const { return !isGranted; }
    ViewColor border() const { return isGranted ? ViewColor::green(0.45) : ViewColor::primary(0.08); }
};

struct InstructionStep {
    int number = 0;
    std::string text{};

    std::string numberText() const { return std::to_string(number); }
    bool operator==(const InstructionStep&) const = default;
};

struct ChatBubble {
    std::string sender{};
    std::string message{};

    // The sender's first character (a whole grapheme cluster); empty for an empty sender.
    std::string avatarText() const;
    bool operator==(const ChatBubble&) const = default;
};

struct DemoChecklistRow {
    bool done = false;
    bool active = false;
    std::string keyLabel{};
    std::string description{};

    std::string symbol() const { return done ? "checkmark.circle.fill" : "circle"; }
    ViewColor symbolColor() const;
    ViewColor keyCapFill() const { return ViewColor::secondary(active ? 0.18 : 0.1); }
    bool operator==(const DemoChecklistRow&) const = default;
};

struct ReadyRow {
    std::string symbol{};
    std::string text{};

    ViewColor color() const;
    bool operator==(const ReadyRow&) const = default;
};

struct OnboardingInlineStatus {
    std::string symbol{};
    std::string text{};
    ViewColor tint{};

    ViewColor background() const { return tint.withOpacity(0.1); }
    ViewColor border() const { return tint.withOpacity(0.2); }
    bool operator==(const OnboardingInlineStatus&) const = default;
};

}  // namespace corvaline
