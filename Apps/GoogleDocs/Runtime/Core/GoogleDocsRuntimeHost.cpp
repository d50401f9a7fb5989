#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsRuntimeHost.h"

#include "Application/AppCatalog/SupportedApps.h"
#include "Platform/Core/Concurrency/Sleep.h"

#include <chrono>

namespace corvaline {

namespace {

constexpr uint16_t kDeleteKeyCode = 51;

const KeyboardModifierFlags kCommandClass = KeyboardModifierFlags::control | KeyboardModifierFlags::option |
                                            KeyboardModifierFlags::command | KeyboardModifierFlags::function;
const KeyboardModifierFlags kHard =
    KeyboardModifierFlags::control | KeyboardModifierFlags::command | KeyboardModifierFlags::function;

bool hasAny(KeyboardModifierFlags modifiers, KeyboardModifierFlags flags) {
    return (modifiers.rawValue & flags.rawValue) != 0;
}

bool hasNothingBesides(KeyboardModifierFlags modifiers, KeyboardModifierFlags allowed) {
    return (modifiers.rawValue & KeyboardModifierFlags::mask & ~allowed.rawValue) == 0;
}

const KeyboardModifierFlags kNewlineModifiers =
    KeyboardModifierFlags::capsLock | KeyboardModifierFlags::shift | KeyboardModifierFlags::numericPad;

bool isCaretOrMouseFocusRefresh(const RuntimeSurfaceProofRefresh& refresh) {
    return refresh.reason() == RuntimeSurfaceProofRefreshReason::mouseFocusChanged ||
           refresh.reason() == RuntimeSurfaceProofRefreshReason::caretMoved;
}

}  // namespace

const SupportedApp& GoogleDocsRuntimeHostIdentity::app(GoogleDocsBrowserKind browserKind) {
    return supportedApp(browserKind == GoogleDocsBrowserKind::safari ? "google-docs-safari" : "google-docs-chrome");
}

GoogleDocsRuntimeHostIdentity GoogleDocsRuntimeHostIdentity::of(GoogleDocsBrowserKind browserKind) {
    const SupportedApp& row = app(browserKind);
    return GoogleDocsRuntimeHostIdentity{.browserKind = browserKind,
                                         .appBundleID = std::string(row.bundleId()),
                                         .diagnosticNamespace = std::string(row.diagnosticNamespace),
                                         .runtimeAdapterID = std::string(row.runtimeAdapterID)};
}

std::string_view name(GoogleDocsEnterInputBehavior behavior) {
    switch (behavior) {
        case GoogleDocsEnterInputBehavior::focusBoundary: return "focusBoundary";
        case GoogleDocsEnterInputBehavior::projectedNewline: return "projectedNewline";
    }
    return "focusBoundary";
}

bool GoogleDocsRuntimeInputPolicy::requiresFocusBoundaryReset(const KeystrokeEvent& event, bool hasCapturedTab) const {
    const KeystrokeType& type = event.type;
    const bool commandClass = hasAny(event.modifiers, kCommandClass);
    if (type.is<KeystrokeType::Navigation>() || type.is<KeystrokeType::Escape>() || type.is<KeystrokeType::SystemKey>()) {
        return true;
    }
    if (type.is<KeystrokeType::Modifier>()) return false;
    if (type.is<KeystrokeType::Tab>()) return !hasCapturedTab;
    if (const auto* character = type.as<KeystrokeType::Character>()) {
        // Option and Shift alone still type text.
        if (!character->text.empty() && !hasAny(event.modifiers, kHard)) return false;
        return commandClass;
    }
    if (type.is<KeystrokeType::Backspace>()) {
        if (commandClass) return true;
        return event.keyCode != kDeleteKeyCode;
    }
    // Enter.
    if (commandClass) return true;
    return enterBehavior == GoogleDocsEnterInputBehavior::focusBoundary;
}

bool GoogleDocsRuntimeInputPolicy::canProjectWithoutLiveRead(const KeystrokeEvent& event) const {
    const KeystrokeType& type = event.type;
    if (const auto* character = type.as<KeystrokeType::Character>()) {
        return !character->text.empty() &&
               hasNothingBesides(event.modifiers, kNewlineModifiers | KeyboardModifierFlags::option);
    }
    if (type.is<KeystrokeType::Enter>()) {
        return projectsEnterAsNewline() && hasNothingBesides(event.modifiers, kNewlineModifiers);
    }
    if (type.is<KeystrokeType::Backspace>()) {
        return event.keyCode == kDeleteKeyCode && hasNothingBesides(event.modifiers, KeyboardModifierFlags::capsLock);
    }
    return false;
}

SuggestionKeystrokeProjectionDisplayReadiness GoogleDocsRuntimeInputPolicy::projectedDisplayReadiness(
    const KeystrokeEvent& event) const {
    if (projectsEnterAsNewline() && event.type.is<KeystrokeType::Enter>() &&
        hasNothingBesides(event.modifiers, kNewlineModifiers)) {
        return SuggestionKeystrokeProjectionDisplayReadiness::suspendUntilLiveProof;
    }
    return SuggestionKeystrokeProjectionDisplayReadiness::preserveCurrent;
}

bool GoogleDocsRuntimeCaretPolicy::shouldRefreshSurfaceAfterCaretMove(const KeystrokeEvent& event) const {
    return is<AuthoritativeAfterSettle>() && event.type.is<KeystrokeType::Navigation>();
}

bool GoogleDocsRuntimeCaretPolicy::shouldClearDraftTruth(const RuntimeSurfaceProofRefresh& refresh) const {
    return is<AuthoritativeAfterSettle>() && isCaretOrMouseFocusRefresh(refresh);
}

Async<void> GoogleDocsRuntimeCaretPolicy::settleCaretRefreshIfNeeded(RuntimeSurfaceProofRefresh refresh) const {
    const auto* settle = as<AuthoritativeAfterSettle>();
    if (!settle || settle->delayNanoseconds == 0) co_return;
    if (!isCaretOrMouseFocusRefresh(refresh)) co_return;
    const auto delay = std::chrono::nanoseconds(settle->delayNanoseconds);
    // A cancelled wait only ends early; the caller goes on.
    (void)co_await sleepFor(delay);
}

GoogleDocsRuntimeCaretPolicy GoogleDocsRuntimeCaretPolicy::authoritativeAfterSettle(uint64_t delayNanoseconds) {
    return {AuthoritativeAfterSettle{delayNanoseconds}};
}

GoogleDocsRuntimeCaretPolicy GoogleDocsRuntimeCaretPolicy::preserveCurrentSurface() {
    return {PreserveCurrentSurface{}};
}

template class CaseVariant<
    GoogleDocsRuntimeCaretPolicy::AuthoritativeAfterSettle,
    GoogleDocsRuntimeCaretPolicy::PreserveCurrentSurface>;

}  // namespace corvaline
