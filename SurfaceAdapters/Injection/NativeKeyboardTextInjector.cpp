#include "SurfaceAdapters/Injection/NativeKeyboardTextInjector.h"

#include "Platform/Core/UnicodeText.h"
#include "Platform/EventServices/Event.h"
#include "SurfaceAdapters/Injection/OwnKeyEventPosting.h"

namespace corvaline {

NativeTextInjectionResult NativeKeyboardTextInjector::inject(std::string_view text,
                                                             const SuggestionKeyboardEventPostDestination& destination,
                                                             const ShouldContinue& shouldContinue) const {
    if (text.empty()) return NativeTextInjectionResult::notAttempted("emptyText");
    if (!shouldContinue || !shouldContinue()) return NativeTextInjectionResult::cancelledBeforeAttempt();

    const std::u16string units = text::toUTF16(text);
    auto keyDown = eventservices::Event::keyboard(eventservices::EventType::keyDown, 0);
    auto keyUp = eventservices::Event::keyboard(eventservices::EventType::keyUp, 0);
    keyDown.setUnicodeString(units);
    keyUp.setUnicodeString(units);

    if (!shouldContinue()) return NativeTextInjectionResult::cancelledBeforeAttempt();
    postOwnKeyPair(keyDown, keyUp, destination);
    return NativeTextInjectionResult::posted();
}

}  // namespace corvaline
