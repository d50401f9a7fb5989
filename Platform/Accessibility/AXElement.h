#pragma once

#include <cstdint>
#include <memory>

namespace corvaline::ax {

class SimulatedAccessibilityHost;

// A reference to one element of another application's accessibility tree.
//
// Copies share the reference (it is reference-counted), and with it the messaging
// timeout set on it; every element that a request hands out is a new reference of
// its own, so two references to one element compare equal and hash alike but keep
// separate timeouts.
class Element final {
public:
    // The application element of a process, from the installed host. Requests on it
    // fail when no application with that process identifier is running.
    static Element application(int32_t processIdentifier);

    int32_t processIdentifier() const;

    // Equal for every reference to the same element. The simulated host hands out
    // distinct values per element, so unlike a real hash it never collides.
    uint64_t hash() const;

    // The timeout that requests through this reference use, in seconds; 0 until one is
    // set, which means the host's default.
    float messagingTimeout() const;

    bool operator==(const Element& other) const;

private:
    friend class SimulatedAccessibilityHost;
    struct Reference;

    explicit Element(std::shared_ptr<Reference> reference);

    std::shared_ptr<Reference> reference_;
};

}  // namespace corvaline::ax
