#include "Platform/Accessibility/AXElement.h"

#include "Platform/Accessibility/ElementReference.h"
#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

namespace corvaline::ax {

Element::Element(std::shared_ptr<Reference> reference) : reference_(std::move(reference)) {}

Element Element::application(int32_t processIdentifier) {
    if (auto host = SimulatedAccessibilityHost::installed()) {
        return host->applicationElement(processIdentifier);
    }
    // Without a host there is nothing to ask; requests on this element fail.
    auto reference = std::make_shared<Reference>();
    reference->processIdentifier = processIdentifier;
    return Element(std::move(reference));
}

int32_t Element::processIdentifier() const { return reference_->processIdentifier; }

uint64_t Element::hash() const { return reference_->identity; }

float Element::messagingTimeout() const { return reference_->messagingTimeout.load(std::memory_order_relaxed); }

bool Element::operator==(const Element& other) const {
    return reference_ == other.reference_ ||
           (reference_->hostKey == other.reference_->hostKey &&
            reference_->processIdentifier == other.reference_->processIdentifier &&
            reference_->identity == other.reference_->identity);
}

}  // namespace corvaline::ax
