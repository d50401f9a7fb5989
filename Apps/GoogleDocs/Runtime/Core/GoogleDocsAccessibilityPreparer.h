#pragma once

// Switches on what the Docs readers need in the browser's accessibility tree: Docs' screen-reader
// support (the document's text, selection and caret) and, for some placement proofs, its braille
// support. Both are switched on inside the page with keyboard shortcuts; the preparer reads the
// tree, posts the shortcut that is missing, and polls until the support shows or a time-out
// passes. Each shortcut goes only to the browser being prepared: when another application has come
// to the front, nothing is posted. Keeps nothing between calls. Main thread only.

#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Core/GoogleDocsAccessibilityProof.h"
#include "Platform/Core/Concurrency/Async.h"
#include "SurfaceAdapters/Injection/NativeTextInjectionResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {

class GoogleDocsKeyboardShortcutInjecting {
public:
    virtual ~GoogleDocsKeyboardShortcutInjecting() = default;
    // Command-Option-Z.
    virtual NativeTextInjectionResult postScreenReaderSupportShortcut() const = 0;
    // Command-Option-H.
    virtual NativeTextInjectionResult postBrailleSupportShortcut() const = 0;
};

// Each shortcut as a key-down and key-up pair carrying the system's own-event marker, posted at
// the HID location, so that they reach the page after the system's own event tap, which lets
// them pass unobserved.
class GoogleDocsKeyboardShortcutInjector final : public GoogleDocsKeyboardShortcutInjecting {
public:
    NativeTextInjectionResult postScreenReaderSupportShortcut() const override;
    NativeTextInjectionResult postBrailleSupportShortcut() const override;
};

struct GoogleDocsAccessibilityPreparationReport {
    GoogleDocsAccessibilityReadiness before;
    // The last read made; `before` when nothing was posted.
    GoogleDocsAccessibilityReadiness after;
    // "screenReaderSupportShortcut", "brailleSupportShortcut", in the order attempted.
    std::vector<std::string> actions;
    std::optional<NativeTextInjectionResult> screenReaderShortcut;
    std::optional<NativeTextInjectionResult> brailleShortcut;
    int64_t screenReaderPollCount = 0;
    bool screenReaderPollTimedOut = false;
    int64_t braillePollCount = 0;
    bool braillePollTimedOut = false;
    bool operator==(const GoogleDocsAccessibilityPreparationReport&) const = default;
};

class GoogleDocsAccessibilityPreparer final {
public:
    struct Configuration {
        uint64_t screenReaderReadinessTimeoutNanoseconds = 3'000'000'000;
        uint64_t brailleReadinessTimeoutNanoseconds = 1'000'000'000;
        uint64_t pollIntervalNanoseconds = 50'000'000;
        bool operator==(const Configuration&) const = default;
    };

    using ReadinessProvider = std::function<GoogleDocsAccessibilityReadiness(const AXUIElement& root)>;
    // The process identifier of the application in front; absent when none is.
    using FrontmostProcessProvider = std::function<std::optional<int32_t>()>;

    // The shipped limits: 3 s for screen-reader support, 1 s for braille, a read every 50 ms.
    GoogleDocsAccessibilityPreparer(std::shared_ptr<const GoogleDocsKeyboardShortcutInjecting> shortcutInjector,
                                    ReadinessProvider readinessProvider);
    // Without a front-process provider, the workspace's front application.
    GoogleDocsAccessibilityPreparer(std::shared_ptr<const GoogleDocsKeyboardShortcutInjecting> shortcutInjector,
                                    ReadinessProvider readinessProvider, Configuration configuration,
                                    FrontmostProcessProvider frontmostProcessProvider = {});

    const Configuration& configuration() const { return configuration_; }

    // The context is the caller's label and is not used here. Cancellation of the awaiting task
    // ends polling quietly; the report is still returned.
    Async<GoogleDocsAccessibilityPreparationReport> prepareIfNeeded(AXUIElement root, int32_t processIdentifier,
                                                                    std::string context) const;

private:
    enum class Step { screenReader,
                      braille };

    static bool isReady(Step step, const GoogleDocsAccessibilityReadiness& readiness);
    // Posts nothing unless the prepared browser is in front.
    NativeTextInjectionResult post(Step step, int32_t processIdentifier) const;
    // Reads until ready, cancelled or timed out; the last read, the count and the time-out.
    struct Poll {
        GoogleDocsAccessibilityReadiness last;
        int64_t count = 0;
        bool timedOut = false;
    };
    Async<Poll> poll(Step step, AXUIElement root) const;

    std::shared_ptr<const GoogleDocsKeyboardShortcutInjecting> shortcutInjector_;
    ReadinessProvider readinessProvider_;
    Configuration configuration_;
    FrontmostProcessProvider frontmostProcessProvider_;
};

}  // namespace corvaline
