#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "Platform/Core/CaseVariant.h"

namespace corvaline {

// Where the keyboard events of an injection go.
struct SuggestionKeyboardEventPostDestination {
    // That process only.
    struct ProcessIdentifier {
        int32_t processIdentifier;
        bool operator==(const ProcessIdentifier&) const = default;
    };
    // The login session's event stream: whatever app is in front.
    struct SessionEventTap {
        bool operator==(const SessionEventTap&) const = default;
    };
    CaseVariant<ProcessIdentifier, SessionEventTap> value;

    static SuggestionKeyboardEventPostDestination processIdentifier(int32_t processIdentifier);
    static SuggestionKeyboardEventPostDestination sessionEventTap();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const SuggestionKeyboardEventPostDestination&) const = default;
};
extern template class CaseVariant<
    SuggestionKeyboardEventPostDestination::ProcessIdentifier,
    SuggestionKeyboardEventPostDestination::SessionEventTap>;

// One borrowing of the general pasteboard for a paste. Both closures may be
// called from any thread; a lease without an isCurrent closure is never current.
struct SuggestionProtectedPasteboardLease {
    std::function<bool()> isCurrentHandler;
    std::function<void()> finishHandler;

    // Whether the borrowing is still allowed.
    bool isCurrent() const { return isCurrentHandler ? isCurrentHandler() : false; }
    // Ends the borrowing; its owner then releases the clipboard commands it held meanwhile.
    void finish() const {
        if (finishHandler) {
            finishHandler();
        }
    }

    // Always current, finishing does nothing: for the onboarding demo and
    // executor self-checks, where no Tab capture gate owns the pasteboard.
    static SuggestionProtectedPasteboardLease unrestricted();
};

// The only way an output executor may post a keyboard event or borrow the
// pasteboard for one acceptance: every step is cleared at the moment it runs.
// The closures come from the runtime side, decide under their owner's lock and
// are called on the main thread. Immutable. A missing closure refuses: an
// absent authorize runs no step, an absent destination check fails and an
// absent lease handler grants no lease.
class SuggestionInjectionPostAuthorization final {
public:
    // A step that posts something; returns whether it succeeded.
    using PostingStep = std::function<bool()>;
    // Runs the step only while the acceptance is current and returns its result;
    // otherwise returns false without running it.
    using Authorize = std::function<bool(const PostingStep& step)>;
    using KeyboardEventStep = std::function<bool(const SuggestionKeyboardEventPostDestination& destination)>;
    using DestinationValidation = std::function<bool()>;
    using PasteboardLeaseHandler = std::function<std::optional<SuggestionProtectedPasteboardLease>()>;

    // Every check is given explicitly; there is no unchecked fallback.
    SuggestionInjectionPostAuthorization(SuggestionKeyboardEventPostDestination keyboardEventPostDestination,
                                         Authorize authorize, DestinationValidation validateKeyboardEventDestination,
                                         PasteboardLeaseHandler beginProtectedPasteboardLease);

    // Checks only currentness: every destination validates and the pasteboard
    // lease is the unrestricted one. Not for product runtimes, whose adapters
    // always validate the target process and lease the pasteboard from the gate.
    static std::shared_ptr<const SuggestionInjectionPostAuthorization> withUncheckedDestinationAndPasteboard(
        SuggestionKeyboardEventPostDestination keyboardEventPostDestination, Authorize authorize);

    // Posts to the session event tap and checks nothing: for the executors'
    // self-checks and the onboarding demo, where no Tab capture gate takes part.
    static const std::shared_ptr<const SuggestionInjectionPostAuthorization>& unrestricted();

    const SuggestionKeyboardEventPostDestination& keyboardEventPostDestination() const {
        return keyboardEventPostDestination_;
    }

    bool post(const PostingStep& step) const;
    // Authorizes a step that first validates the destination and only then runs
    // the caller's step with it. When authorize refuses, neither runs.
    bool postKeyboardEvent(const KeyboardEventStep& step) const;
    bool canDispatchKeyboardEvent() const;
    std::optional<SuggestionProtectedPasteboardLease> beginProtectedPasteboardLease() const;

private:
    Authorize authorize_;
    SuggestionKeyboardEventPostDestination keyboardEventPostDestination_;
    DestinationValidation validateKeyboardEventDestination_;
    PasteboardLeaseHandler beginProtectedPasteboardLeaseHandler_;
};

}  // namespace corvaline
