#pragma once

// Whether the system may post events, as the input subsystem reports it.

#include <string_view>
#include <variant>

#include "Platform/Core/CaseVariant.h"

namespace corvaline {

enum class EventPostAccessRevocationReason { systemAccessDenied,
                                             processImageChanged };

std::string_view name(EventPostAccessRevocationReason reason);

struct EventPostAccessStatus {
    struct Denied {
        EventPostAccessRevocationReason reason;
        bool operator==(const Denied&) const = default;
    };
    struct Available {
        bool operator==(const Available&) const = default;
    };

    CaseVariant<Denied, Available> value;

    static EventPostAccessStatus denied(EventPostAccessRevocationReason reason);
    static EventPostAccessStatus available();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const EventPostAccessStatus&) const = default;
};
extern template class CaseVariant<EventPostAccessStatus::Denied, EventPostAccessStatus::Available>;

// A change of access, delivered to the ordered input stream.
struct EventPostAccessChange {
    struct Revoked {
        EventPostAccessRevocationReason reason;
        bool operator==(const Revoked&) const = default;
    };
    struct RestorationAvailable {
        bool operator==(const RestorationAvailable&) const = default;
    };

    CaseVariant<Revoked, RestorationAvailable> value;

    static EventPostAccessChange revoked(EventPostAccessRevocationReason reason);
    static EventPostAccessChange restorationAvailable();

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    bool operator==(const EventPostAccessChange&) const = default;
};
extern template class CaseVariant<
    EventPostAccessChange::Revoked, EventPostAccessChange::RestorationAvailable>;

}  // namespace corvaline
