#include "Application/Runtime/InputGateway/Gates/InputDispositionProviders.h"

#include "Platform/Core/UnicodeText.h"

#include <utility>

namespace corvaline {

namespace {

bool isClipboardCommand(const KeystrokeEvent& key) {
    const auto* character = key.type.as<KeystrokeType::Character>();
    if (!character || !key.modifiers.contains(KeyboardModifierFlags::command) || !key.characters) return false;
    if (key.characters->size() != 1) return false;
    const std::string lower = text::lowercased(*key.characters);
    return lower == "c" || lower == "v" || lower == "x";
}

// Keys that withdraw the visible acceptance before the gate decides: they move the caret, edit
// around it or are shortcuts. A plain Tab (it may accept), modifiers and system keys do not.
bool clearsVisibleAcceptance(const KeystrokeEvent& key) {
    const auto& modifiers = key.modifiers;
    const bool command = modifiers.contains(KeyboardModifierFlags::command);
    const bool control = modifiers.contains(KeyboardModifierFlags::control);
    if (key.type.is<KeystrokeType::Character>()) return command || control;
    if (key.type.is<KeystrokeType::Navigation>() || key.type.is<KeystrokeType::Backspace>() ||
        key.type.is<KeystrokeType::Enter>() || key.type.is<KeystrokeType::Escape>()) {
        return true;
    }
    if (key.type.is<KeystrokeType::Tab>()) {
        return command || control || modifiers.contains(KeyboardModifierFlags::shift) ||
               modifiers.contains(KeyboardModifierFlags::option) || modifiers.contains(KeyboardModifierFlags::function);
    }
    return false;
}

}  // namespace

KeystrokeEventSource::KeyboardDispositionProvider InputDispositionProviders::keyboardDispositionProvider(
    std::shared_ptr<RuntimeTabCaptureGate> gate, RuntimeInputCaptureLease captureLease,
    std::shared_ptr<InputSuspensionState> inputSuspensionState) {
    return [gate = std::move(gate), captureLease,
            suspension = std::move(inputSuspensionState)](const KeyboardEventCapture& capture) {
        using Disposition = KeystrokeEventDisposition;
        if (auto continuation = gate->dispositionForConsumedGestureContinuation(capture)) return *continuation;
        if (gate->holdRawKeyboardEventBehindOrderedInputIfNeeded(capture, captureLease)) {
            return Disposition::consumeWithoutEmit;
        }
        if (!capture.semanticKeyDown) return Disposition::passThroughWithoutEmit;
        const KeystrokeEvent& key = *capture.semanticKeyDown;
        if (isClipboardCommand(key) && gate->holdClipboardCommandDuringProtectedPasteboardLease(capture, captureLease)) {
            return Disposition::consumeWithoutEmit;
        }
        if (suspension->blocked()) {
            // Blocked input reaches the app untouched, behind whatever the gate still holds.
            if (gate->holdPhysicalEventBehindOrderedInputIfNeeded(capture, captureLease)) {
                return Disposition::consumeWithoutEmit;
            }
            gate->clearVisibleAcceptance(captureLease, std::nullopt);
            return Disposition::passThroughWithoutEmit;
        }
        if (key.isGenericHostTextMutation()) {
            if (gate->beginTextMutation(capture, captureLease)) return Disposition::consumeWithoutEmit;
            return gate->disposition(capture, captureLease);
        }
        if (gate->holdNonTabEventBehindOrderedInputIfNeeded(capture, captureLease)) {
            return Disposition::consumeWithoutEmit;
        }
        if (clearsVisibleAcceptance(key)) gate->clearVisibleAcceptance(captureLease, std::nullopt);
        return gate->disposition(capture, captureLease);
    };
}

KeystrokeEventSource::PointerDispositionProvider InputDispositionProviders::pointerDispositionProvider(
    std::shared_ptr<RuntimeTabCaptureGate> gate, RuntimeInputCaptureLease captureLease,
    std::shared_ptr<PointerDragDeliveryCaptureRegistry> registry) {
    return [gate = std::move(gate), captureLease, registry = std::move(registry)](const PointerEventReplay& replay) {
        registry->register_(replay);
        return gate->pointerEventDisposition(replay, captureLease);
    };
}

RuntimeTabCaptureGate::ReplayAuthorizationProvider InputDispositionProviders::replayAuthorizationProvider(
    std::weak_ptr<KeystrokeEventSource> eventSource) {
    return [eventSource = std::move(eventSource)]() -> std::shared_ptr<EventPostReplayAuthorization> {
        auto source = eventSource.lock();
        return source ? source->acquireEventPostReplayAuthorization() : nullptr;
    };
}

RuntimeTabCaptureGate::OrderedInputDeliveryHandler InputDispositionProviders::orderedInputDeliveryHandler(
    std::weak_ptr<KeystrokeEventSource> eventSource, std::shared_ptr<PointerDragDeliveryCaptureRegistry> registry) {
    return [eventSource = std::move(eventSource), registry = std::move(registry)](const RuntimeOrderedInputDelivery& delivery,
                                                                                  const std::shared_ptr<EventPostReplayAuthorization>& authorization) {
        auto source = eventSource.lock();
        // Nothing can post without the source: the gate keeps the input.
        if (!source) return false;
        if (const auto* keyboard = delivery.as<RuntimeOrderedInputDelivery::ReplayKeyboard>()) {
            return source->replayConsumedKeyboardEvents(keyboard->deliveries, authorization) !=
                   KeyboardEventReplayResult::failed;
        }
        if (const auto* pointer = delivery.as<RuntimeOrderedInputDelivery::ReplayPointer>()) {
            const auto result = source->replayConsumedPointerEvent(
                pointer->replay, authorization, [&registry](const PointerEventReplay& replay) { registry->register_(replay); });
            switch (result) {
                case PointerEventReplayResult::posted: return true;
                case PointerEventReplayResult::discardedCancelledGesture:
                case PointerEventReplayResult::discardedPostAccessDenied:
                    // Dropped, and done: its gesture ends (every gesture when it names none).
                    if (pointer->replay.gestureIdentifier == 0) {
                        registry->terminateAllGestures();
                    } else {
                        registry->terminateGesture(pointer->replay.gestureIdentifier);
                    }
                    return true;
                case PointerEventReplayResult::failed: registry->cancelFailedReplay(pointer->replay); return false;
            }
            return false;
        }
        const auto& tab = delivery.as<RuntimeOrderedInputDelivery::EmitCapturedTab>()->keyDown;
        // The captured Tab enters the stream at this point of the order.
        source->emitConsumedEvents(std::vector<KeystrokeEvent>{tab});
        return true;
    };
}

std::string InputDispositionProviders::barrierResetReason(RuntimeOrderedInputResetReason reason) {
    return std::string(rawValue(reason));
}

}  // namespace corvaline
