#include "Platform/Desktop/ApplicationActivation.h"

#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Desktop/SimulatedDesktop.h"
#include "Platform/EventServices/SimulatedEventHost.h"

namespace corvaline::desktop {

namespace {

struct Records {
    ActivationPolicy policy = ActivationPolicy::accessory;
    std::vector<ActivationPolicy> changes;
    size_t activations = 0;
};

Records& records() {
    static Records shared;
    return shared;
}

}  // namespace

std::string_view name(ActivationPolicy policy) {
    switch (policy) {
        case ActivationPolicy::regular: return "regular";
        case ActivationPolicy::accessory: return "accessory";
        case ActivationPolicy::prohibited: return "prohibited";
    }
    return "regular";
}

void ApplicationActivation::setActivationPolicy(ActivationPolicy policy) {
    CORVALINE_ASSERT_MAIN_THREAD();
    records().policy = policy;
    records().changes.push_back(policy);
    // Without a Dock icon the application cannot stay in front: the one before it comes back.
    if (policy != ActivationPolicy::regular) SimulatedDesktop::shared().stepBack(eventservices::currentProcessIdentifier());
}

ActivationPolicy ApplicationActivation::activationPolicy() { return records().policy; }

void ApplicationActivation::activate(bool) {
    CORVALINE_ASSERT_MAIN_THREAD();
    ++records().activations;
    auto& desktop = SimulatedDesktop::shared();
    const int32_t self = eventservices::currentProcessIdentifier();
    if (desktop.application(self) && desktop.frontProcess() != self) desktop.activate(self);
}

std::vector<ActivationPolicy> ApplicationActivation::policyChanges() { return records().changes; }

size_t ApplicationActivation::activationCount() { return records().activations; }

void ApplicationActivation::reset() { records() = Records{}; }

}  // namespace corvaline::desktop
