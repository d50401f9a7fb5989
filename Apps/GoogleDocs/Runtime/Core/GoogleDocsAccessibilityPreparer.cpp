#include "Apps/GoogleDocs/Runtime/Core/GoogleDocsAccessibilityPreparer.h"

#include "InputEvents/Models/CorvalineEventUserData.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Desktop/Workspace.h"
#include "Platform/EventServices/Event.h"
#include "Platform/EventServices/EventPosting.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace corvaline {

namespace {

constexpr uint16_t kZKeyCode = 6;
constexpr uint16_t kHKeyCode = 4;

// A key-down and key-up pair with exactly Command and Option, marked as the system's own, at the
// HID location. The events come from this process alone, never from the keyboard's combined
// state, so no key the user holds is added to them.
NativeTextInjectionResult postShortcut(uint16_t keyCode, const char* successReason) {
    using eventservices::Event;
    using eventservices::EventFlag;
    using eventservices::EventType;
    Event keyDown = Event::keyboard(EventType::keyDown, keyCode);
    Event keyUp = Event::keyboard(EventType::keyUp, keyCode);
    for (Event* event : {&keyDown, &keyUp}) {
        event->setFlags(EventFlag::command | EventFlag::option);
        CorvalineEventUserData::mark(*event);
    }
    eventservices::postEvent(eventservices::EventTapLocation::hidEventTap, keyDown);
    eventservices::postEvent(eventservices::EventTapLocation::hidEventTap, keyUp);
    return NativeTextInjectionResult{.attempted = true, .succeeded = true, .reason = successReason};
}

std::optional<int32_t> workspaceFrontmostProcess() {
    std::optional<desktop::RunningApplication> front = desktop::Workspace::frontmostApplication();
    if (!front) return std::nullopt;
    return front->processIdentifier;
}

}  // namespace

NativeTextInjectionResult GoogleDocsKeyboardShortcutInjector::postScreenReaderSupportShortcut() const {
    return postShortcut(kZKeyCode, "postedScreenReaderSupportShortcut");
}

NativeTextInjectionResult GoogleDocsKeyboardShortcutInjector::postBrailleSupportShortcut() const {
    return postShortcut(kHKeyCode, "postedBrailleSupportShortcut");
}

GoogleDocsAccessibilityPreparer::GoogleDocsAccessibilityPreparer(
    std::shared_ptr<const GoogleDocsKeyboardShortcutInjecting> shortcutInjector, ReadinessProvider readinessProvider)
    : GoogleDocsAccessibilityPreparer(std::move(shortcutInjector), std::move(readinessProvider), Configuration{}) {}

GoogleDocsAccessibilityPreparer::GoogleDocsAccessibilityPreparer(
    std::shared_ptr<const GoogleDocsKeyboardShortcutInjecting> shortcutInjector, ReadinessProvider readinessProvider,
    Configuration configuration, FrontmostProcessProvider frontmostProcessProvider)
    : shortcutInjector_(std::move(shortcutInjector)),
      readinessProvider_(std::move(readinessProvider)),
      configuration_(configuration),
      frontmostProcessProvider_(frontmostProcessProvider ? std::move(frontmostProcessProvider)
                                                         : FrontmostProcessProvider(&workspaceFrontmostProcess)) {}

bool GoogleDocsAccessibilityPreparer::isReady(Step step, const GoogleDocsAccessibilityReadiness& readiness) {
    if (!readiness.hasFocusedBody || !readiness.hasCollapsedSelection) return false;
    if (step == Step::screenReader) return readiness.hasReadableDocumentText || readiness.hasBrailleSupport;
    return readiness.hasBrailleSupport;
}

NativeTextInjectionResult GoogleDocsAccessibilityPreparer::post(Step step, int32_t processIdentifier) const {
    // The shortcuts reach whatever application is in front, and Command-Option-H hides the other
    // applications in most of them.
    if (frontmostProcessProvider_() != processIdentifier) {
        return NativeTextInjectionResult{.attempted = false, .succeeded = false, .reason = "shortcutTargetNotFrontmost"};
    }
    return step == Step::screenReader ? shortcutInjector_->postScreenReaderSupportShortcut()
                                      : shortcutInjector_->postBrailleSupportShortcut();
}

Async<GoogleDocsAccessibilityPreparer::Poll> GoogleDocsAccessibilityPreparer::poll(Step step, AXUIElement root) const {
    Poll result{.last = readinessProvider_(root), .count = 1, .timedOut = false};
    if (isReady(step, result.last) || isCurrentTaskCancelled()) co_return result;
    const uint64_t timeout = step == Step::screenReader ? configuration_.screenReaderReadinessTimeoutNanoseconds
                                                        : configuration_.brailleReadinessTimeoutNanoseconds;
    const uint64_t deadline = Clock::uptimeNanoseconds() + timeout;
    for (;;) {
        const uint64_t now = Clock::uptimeNanoseconds();
        if (now >= deadline) {
            result.timedOut = true;
            co_return result;
        }
        const auto wait = std::chrono::nanoseconds(std::min(deadline - now, configuration_.pollIntervalNanoseconds));
        if (!co_await sleepFor(wait) || isCurrentTaskCancelled()) co_return result;
        result.last = readinessProvider_(root);
        ++result.count;
        if (isReady(step, result.last)) co_return result;
    }
}

Async<GoogleDocsAccessibilityPreparationReport> GoogleDocsAccessibilityPreparer::prepareIfNeeded(AXUIElement root,
                                                                                                 int32_t processIdentifier,
                                                                                                 std::string) const {
    GoogleDocsAccessibilityPreparationReport report;
    report.before = readinessProvider_(root);
    GoogleDocsAccessibilityReadiness current = report.before;

    const bool hasCaret = current.hasFocusedBody && current.hasCollapsedSelection;
    bool screenReaderPosted = false;
    if (hasCaret && !current.hasReadableDocumentText && !current.hasBrailleSupport) {
        report.actions.emplace_back("screenReaderSupportShortcut");
        report.screenReaderShortcut = post(Step::screenReader, processIdentifier);
        if (!report.screenReaderShortcut->succeeded) {
            report.after = current;
            co_return report;
        }
        screenReaderPosted = true;
        Poll poll = co_await this->poll(Step::screenReader, root);
        report.screenReaderPollCount = poll.count;
        report.screenReaderPollTimedOut = poll.timedOut;
        current = std::move(poll.last);
    }

    const bool wantsBraille =
        current.hasFocusedBody && current.hasCollapsedSelection && !current.hasBrailleSupport &&
        ((current.hasReadableDocumentText && current.hasPlacement) || (screenReaderPosted && !current.hasReadableDocumentText));
    if (wantsBraille) {
        report.actions.emplace_back("brailleSupportShortcut");
        report.brailleShortcut = post(Step::braille, processIdentifier);
        if (report.brailleShortcut->succeeded) {
            Poll poll = co_await this->poll(Step::braille, root);
            report.braillePollCount = poll.count;
            report.braillePollTimedOut = poll.timedOut;
            current = std::move(poll.last);
        }
    }
    report.after = std::move(current);
    co_return report;
}

}  // namespace corvaline
