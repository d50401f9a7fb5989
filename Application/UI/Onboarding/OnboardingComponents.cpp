#include "Application/UI/Onboarding/OnboardingComponents.h"

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

std::string_view name(OnboardingStepState state) {
    switch (state) {
        case OnboardingStepState::complete: return "complete";
        case OnboardingStepState::current: return "current";
        case OnboardingStepState::upcoming: return "upcoming";
    }
    return "upcoming";
}

std::string OnboardingStepRow::badgeSymbol() const {
    return state == OnboardingStepState::complete ? std::string("checkmark") : step.symbol;
}

ViewColor OnboardingStepRow::badgeFill() const {
    switch (state) {
        case OnboardingStepState::complete: return ViewColor::green();
        case OnboardingStepState::current: return ViewColor::accent(0.18);
        case OnboardingStepState::upcoming: return ViewColor::secondary(0.12);
    }
    return ViewColor::secondary(0.12);
}

ViewColor OnboardingStepRow::symbolColor() const {
    switch (state) {
        case OnboardingStepState::complete: return ViewColor::white();
        case OnboardingStepState::current: return ViewColor::accent();
        case OnboardingStepState::upcoming: return ViewColor::secondary();
    }
    return ViewColor::secondary();
}

ViewColor OnboardingStepRow::titleColor() const {
    return state == OnboardingStepState::upcoming ? ViewColor::secondary() : ViewColor::primary();
}

ViewColor OnboardingStepRow::background() const {
    return state == OnboardingStepState::current ? ViewColor::primary(0.08) : ViewColor::clear();
}

std::string OnboardingPage::displayedEyebrow() const { return text::uppercased(eyebrow); }

std::string ChatBubble::avatarText() const {
    const std::vector<std::string_view> characters = text::graphemes(sender);
    return characters.empty() ? std::string() : std::string(characters.front());
}

ViewColor DemoChecklistRow::symbolColor() const {
    if (done) return ViewColor::green();
    return active ? ViewColor::accent() : ViewColor::secondary();
}

ViewColor ReadyRow::color() const {
    return symbol.find("checkmark") != std::string::npos ? ViewColor::green() : ViewColor::primary();
}

}  // namespace corvaline
