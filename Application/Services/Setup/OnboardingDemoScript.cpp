#include "Application/Services/Setup/OnboardingDemoScript.h"

#include "Platform/Core/NoDestructor.h"

namespace corvaline {

const std::vector<ChatProductContextTurn>& OnboardingDemoScript::contextTurns() {
    static const NoDestructor<std::vector<ChatProductContextTurn>> turns(std::vector<ChatProductContextTurn>{
        ChatProductContextTurn::fromSpeakerLabel(std::nullopt, "The client moved the deadline to next Friday."),
        ChatProductContextTurn::fromSpeakerLabel(std::nullopt,
                                                 "Can you join a quick sync this afternoon to adjust the timeline?"),
    });
    return *turns;
}

}  // namespace corvaline
