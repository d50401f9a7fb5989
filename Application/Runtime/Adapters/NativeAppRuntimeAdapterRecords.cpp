#include "Application/Runtime/Adapters/NativeAppRuntimeAdapterRecords.h"

#include "Application/Runtime/Pipeline/TabCapture/RuntimeTabCaptureGate.h"
#include "Platform/Core/Generation.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Workspace.h"

#include <utility>

namespace corvaline {

namespace {

constexpr std::string_view loginWindowBundleId = "com.apple.loginwindow";
// The key code of the delete-backward key; the forward-delete key shares its type.
constexpr uint16_t deleteBackwardKeyCode = 51;

}  // namespace

std::string_view name(PretypingWritingContextBoundaryPhase phase) {
    switch (phase) {
        case PretypingWritingContextBoundaryPhase::awaitingHostBinding: return "awaitingHostBinding";
        case PretypingWritingContextBoundaryPhase::resolvingFullContext: return "resolvingFullContext";
        case PretypingWritingContextBoundaryPhase::invalidating: return "invalidating";
    }
    return "awaitingHostBinding";
}

std::string_view name(NativeAppBufferedTabRepeatAcceptancePolicy policy) {
    switch (policy) {
        case NativeAppBufferedTabRepeatAcceptancePolicy::immediateAndAfterRefresh: return "immediateAndAfterRefresh";
        case NativeAppBufferedTabRepeatAcceptancePolicy::liveSurfaceAfterRefresh: return "liveSurfaceAfterRefresh";
    }
    return "immediateAndAfterRefresh";
}

NativeAppTextMutation NativeAppTextMutation::of(const KeystrokeEvent& event, bool projectsEnterAsNewline) {
    if (const auto* character = event.type.as<KeystrokeType::Character>()) {
        return {.insertedText = character->text, .deletedCount = 0, .kind = "insertedText"};
    }
    if (event.type.is<KeystrokeType::Backspace>()) {
        if (event.keyCode == deleteBackwardKeyCode) return {.insertedText = std::nullopt, .deletedCount = 1, .kind = "deleteBackward"};
        return {.insertedText = std::nullopt, .deletedCount = 0, .kind = "unsupportedDelete"};
    }
    if (event.type.is<KeystrokeType::Enter>() && projectsEnterAsNewline) {
        return {.insertedText = std::string("\n"), .deletedCount = 0, .kind = "insertedText"};
    }
    return {.insertedText = std::nullopt, .deletedCount = 0, .kind = "unsupportedTextMutation"};
}

SuggestionKeystrokeModifiers suggestionKeystrokeModifiers(KeyboardModifierFlags flags) {
    static const std::pair<KeyboardModifierFlags, SuggestionKeystrokeModifiers> table[] = {
        {KeyboardModifierFlags::shift, SuggestionKeystrokeModifiers::shift},
        {KeyboardModifierFlags::control, SuggestionKeystrokeModifiers::control},
        {KeyboardModifierFlags::option, SuggestionKeystrokeModifiers::option},
        {KeyboardModifierFlags::command, SuggestionKeystrokeModifiers::command},
        {KeyboardModifierFlags::capsLock, SuggestionKeystrokeModifiers::capsLock},
        {KeyboardModifierFlags::numericPad, SuggestionKeystrokeModifiers::numericPad},
    };
    SuggestionKeystrokeModifiers modifiers;
    for (const auto& [flag, modifier] : table) {
        if (flags.contains(flag)) modifiers = modifiers.unionWith(modifier);
    }
    return modifiers;
}

std::string keystrokeTypeDescription(const KeystrokeType& type) {
    struct Describe {
        std::string operator()(const KeystrokeType::Character&) const { return "character"; }
        std::string operator()(const KeystrokeType::Navigation& navigation) const {
            return "navigation(" + std::string(name(navigation.direction)) + ")";
        }
        std::string operator()(const KeystrokeType::Backspace&) const { return "backspace"; }
        std::string operator()(const KeystrokeType::Enter&) const { return "enter"; }
        std::string operator()(const KeystrokeType::Tab&) const { return "tab"; }
        std::string operator()(const KeystrokeType::Escape&) const { return "escape"; }
        std::string operator()(const KeystrokeType::Modifier&) const { return "modifier"; }
        std::string operator()(const KeystrokeType::SystemKey&) const { return "systemKey"; }
    };
    return std::visit(Describe{}, type.value);
}

std::optional<int32_t> nativeAppAcceptanceTargetProcessIdentifier(std::optional<int32_t> activeProcessIdentifier,
                                                                  int32_t expected, RuntimeTabCaptureGate& gate) {
    if (activeProcessIdentifier != expected) return std::nullopt;
    if (const std::optional<desktop::RunningApplication> front = desktop::Workspace::frontmostApplication()) {
        if (front->processIdentifier == expected) return expected;
        if (front->bundleIdentifier) {
            // The login window in front (the screen locked while typing) does not take the
            // acceptance's events; any other application would.
            if (text::trimmingWhiteSpaceAndNewlines(*front->bundleIdentifier) != loginWindowBundleId) return std::nullopt;
        }
    }
    return gate.acceptanceProtectedTargetProcessIdentifier() == expected ? std::optional<int32_t>(expected) : std::nullopt;
}

uint64_t NativeAppLifecycleCurrentness::advance() {
    generation_ = nextGeneration(generation_);
    std::map<uint64_t, Invalidation> fired = std::exchange(invalidations_, {});
    for (auto& [registration, invalidation] : fired) invalidation->invalidate();
    return generation_;
}

std::optional<uint64_t> NativeAppLifecycleCurrentness::registerInvalidation(uint64_t expectedGeneration,
                                                                            Invalidation invalidation) {
    if (expectedGeneration != generation_) {
        invalidation->invalidate();
        return std::nullopt;
    }
    uint64_t registration = nextGeneration(nextRegistrationID_);
    while (invalidations_.count(registration) != 0) registration = nextGeneration(registration);
    nextRegistrationID_ = registration;
    invalidations_.emplace(registration, std::move(invalidation));
    return registration;
}

void NativeAppLifecycleCurrentness::remove(uint64_t registration) { invalidations_.erase(registration); }

NativeAppTextMutationProjectionResolution NativeAppTextMutationProjectionResolution::committed(
    int32_t processIdentifier, SuggestionSurfaceState previous, SuggestionSurfaceState projected) {
    return {Committed{processIdentifier, std::move(previous), std::move(projected)}};
}

NativeAppTextMutationProjectionResolution NativeAppTextMutationProjectionResolution::unavailable(
    int32_t processIdentifier) {
    return {Unavailable{processIdentifier}};
}

template class CaseVariant<
    NativeAppTextMutationProjectionResolution::Committed,
    NativeAppTextMutationProjectionResolution::Unavailable>;

}  // namespace corvaline
