// The requests a reader sends to the simulated trees: answering each from the element's stored
// attributes, its behaviour or the tree around it, with the faults and costs a test set, and the
// log of every request received.

#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include "Platform/Accessibility/ElementReference.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/Concurrency/Clock.h"

#include <algorithm>
#include <cmath>

namespace corvaline::ax {

namespace {

constexpr std::string_view childrenAttribute = "AXChildren";
constexpr std::string_view parentAttribute = "AXParent";
constexpr std::string_view childIndexAttribute = "AXIndexForChildUIElement";
constexpr std::string_view elementAtPositionRecord = "AXElementAtPosition";
constexpr std::string_view actionNamesRecord = "AXActionNames";

// The stored or live answer of an attribute, without taking a scripted answer in turn.
std::optional<Value> peekValue(SimulatedElement& element, std::string_view attribute) {
    if (element.behaviour) {
        if (auto answer = element.behaviour->read(element, attribute)) return answer->value;
    }
    if (const auto stored = element.attributes.find(attribute); stored != element.attributes.end()) {
        return stored->second.value;
    }
    return std::nullopt;
}

std::optional<Rect> frameOf(SimulatedElement& element) {
    const auto position = peekValue(element, "AXPosition");
    const auto size = peekValue(element, "AXSize");
    const auto origin = position ? position->unpackPoint() : std::nullopt;
    const auto extent = size ? size->unpackSize() : std::nullopt;
    if (!origin || !extent) return std::nullopt;
    return Rect{*origin, *extent};
}

}  // namespace

// --- Accounting ---

std::vector<SimulatedRequest> SimulatedAccessibilityHost::requests() const {
    return state_.withLock([](const State& state) { return state.requests.entries(); });
}

size_t SimulatedAccessibilityHost::requestCount(std::string_view attribute) const {
    return state_.withLock([&](const State& state) {
        return static_cast<size_t>(std::count_if(state.requests.begin(), state.requests.end(),
                                                 [&](const SimulatedRequest& request) { return request.attribute == attribute; }));
    });
}

size_t SimulatedAccessibilityHost::requestCount(std::string_view elementId, std::string_view attribute) const {
    return state_.withLock([&](const State& state) {
        return static_cast<size_t>(
            std::count_if(state.requests.begin(), state.requests.end(), [&](const SimulatedRequest& request) {
                return request.elementId == elementId && request.attribute == attribute;
            }));
    });
}

void SimulatedAccessibilityHost::clearRequests() {
    state_.withLock([](State& state) { state.requests.clear(); });
}

// --- Requests ---

ErrorCode SimulatedAccessibilityHost::setMessagingTimeout(const Element& element, float seconds) {
    if (std::isnan(seconds) || seconds < 0) {
        return cannotComplete;
    }
    element.reference_->messagingTimeout.store(seconds, std::memory_order_relaxed);
    return success;
}

bool SimulatedAccessibilityHost::isDarkLocked(const ApplicationState& application, uint64_t identity) const {
    if (!application.hasRevealedElements) {
        return false;
    }
    const auto& root = application.elements.at(application.root);
    for (std::optional<uint64_t> current = identity; current;) {
        const auto found = application.elements.find(*current);
        if (found == application.elements.end()) {
            return false;
        }
        if (const auto& switchName = found->second.revealedBy) {
            const auto stored = root.attributes.find(*switchName);
            const bool revealed = stored != root.attributes.end() && stored->second.value &&
                                  stored->second.value->asBoolean().value_or(false);
            if (!revealed) {
                return true;
            }
        }
        current = found->second.parent;
    }
    return false;
}

ErrorCode SimulatedAccessibilityHost::validity(const Element& element) {
    const auto host = element.reference_->host.lock();
    return host ? host->validityOf(element) : invalidElement;
}

ErrorCode SimulatedAccessibilityHost::validityOf(const Element& element) const {
    return state_.withLock([&](const State& state) {
        const auto application = state.applications.find(element.processIdentifier());
        if (application == state.applications.end()) {
            return invalidElement;
        }
        const auto found = application->second.elements.find(element.hash());
        if (found == application->second.elements.end()) {
            return invalidElement;
        }
        const auto& target = found->second;
        const bool used = target.invalidAfterRequests && target.requestsAnswered >= *target.invalidAfterRequests;
        if (target.invalid || used || isDarkLocked(application->second, target.identity)) {
            return invalidElement;
        }
        return success;
    });
}

SimulatedAccessibilityHost::Response SimulatedAccessibilityHost::respondTo(const Element& element,
                                                                           const Request& request) {
    const auto host = element.reference_->host.lock();
    if (!host) {
        return Response{.answer = Answer::failing(invalidElement)};
    }
    return host->respond(element, request);
}

// Hands out values with new references to the elements they hold, as the platform
// does: a reader that sets a timeout on an element it got must not change the
// timeout of every other holder of that element.
Value SimulatedAccessibilityHost::reissued(Value value) const {
    if (const auto* element = value.asElement()) {
        return Value::element(makeElement(element->processIdentifier(), element->hash()));
    }
    if (const auto* items = value.asList()) {
        List copies;
        copies.reserve(items->size());
        for (const auto& item : *items) {
            copies.push_back(reissued(item));
        }
        return Value::list(std::move(copies));
    }
    return value;
}

Answer SimulatedAccessibilityHost::readLocked(ApplicationState& application, SimulatedElement& element,
                                              std::string_view attribute) {
    if (const auto script = element.answersInTurn.find(attribute);
        script != element.answersInTurn.end() && !script->second.empty()) {
        auto scripted = std::move(script->second.front());
        script->second.pop_front();
        return scripted;
    }
    if (element.behaviour) {
        if (auto answer = element.behaviour->read(element, attribute)) {
            return std::move(*answer);
        }
    }
    if (const auto stored = element.attributes.find(attribute); stored != element.attributes.end()) {
        return stored->second;
    }
    if (attribute == childrenAttribute) {
        List children;
        for (const auto identity : element.children) {
            if (isDarkLocked(application, identity)) {
                continue;
            }
            children.push_back(Value::element(makeElement(application.application.processIdentifier, identity)));
        }
        return Answer::of(Value::list(std::move(children)));
    }
    if (attribute == parentAttribute && element.parent) {
        return Answer::of(Value::element(makeElement(application.application.processIdentifier, *element.parent)));
    }
    return Answer::failing(attributeUnsupported);
}

SimulatedAccessibilityHost::Response SimulatedAccessibilityHost::respond(const Element& element,
                                                                         const Request& request) {
    const uint64_t cost = requestCostNanoseconds_.load(std::memory_order_relaxed);
    if (cost == 0) return respondUncharged(element, request);
    const uint64_t started = Clock::systemUptimeNanoseconds();
    auto response = respondUncharged(element, request);
    while (Clock::systemUptimeNanoseconds() - started < cost) {
    }
    return response;
}

void SimulatedAccessibilityHost::setRequestCostNanoseconds(uint64_t nanoseconds) {
    requestCostNanoseconds_.store(nanoseconds, std::memory_order_relaxed);
}

SimulatedAccessibilityHost::Response SimulatedAccessibilityHost::respondUncharged(const Element& element,
                                                                                  const Request& request) {
    return state_.withLock([&](State& state) {
        const float ownTimeout = element.messagingTimeout();
        const auto recordedAttribute = request.kind == SimulatedRequestKind::elementAtPosition ? elementAtPositionRecord
                                       : request.kind == SimulatedRequestKind::actionNames     ? actionNamesRecord
                                                                                               : request.attribute;
        SimulatedRequest record{.kind = request.kind,
                                .processIdentifier = element.processIdentifier(),
                                .elementIdentity = element.hash(),
                                .attribute = std::string(recordedAttribute),
                                .timeoutSeconds = ownTimeout > 0 ? ownTimeout : state.defaultTimeout};
        auto finish = [&](Response response) {
            record.answer = response.answer.error;
            state.requests.append(record);
            return response;
        };
        const auto application = state.applications.find(element.processIdentifier());
        SimulatedElement* target = nullptr;
        if (application != state.applications.end()) {
            const auto found = application->second.elements.find(element.hash());
            if (found != application->second.elements.end()) {
                target = &found->second;
                record.elementId = target->id;
            }
        }
        if (!state.trusted) {
            return finish(Response{.answer = Answer::failing(apiDisabled)});
        }
        if (!target || target->invalid || isDarkLocked(application->second, target->identity)) {
            return finish(Response{.answer = Answer::failing(invalidElement)});
        }
        if (target->invalidAfterRequests && target->requestsAnswered >= *target->invalidAfterRequests) {
            target->invalid = true;
            changedLocked(state, application->second);
            return finish(Response{.answer = Answer::failing(invalidElement)});
        }
        ++target->requestsAnswered;
        if (const auto fault = target->faults.find(request.attribute); fault != target->faults.end()) {
            if (fault->second.responseSeconds > record.timeoutSeconds) {
                return finish(Response{.answer = Answer::failing(cannotComplete)});
            }
            if (fault->second.error) {
                return finish(Response{.answer = Answer::failing(*fault->second.error)});
            }
        }
        auto response = respondLocked(application->second, *target, request);
        if (request.kind == SimulatedRequestKind::setValue) {
            syncShownTextLocked(state, application->second);
            changedLocked(state, application->second);
        }
        if (const auto* named = response.answer.value ? response.answer.value->asElement() : nullptr;
            named && named->processIdentifier() == element.processIdentifier() &&
            isDarkLocked(application->second, named->hash())) {
            // An attribute that names a part of the tree the host has not built yet.
            response.answer = Answer::failing(noValue);
        }
        if (response.answer.value) {
            response.answer.value = reissued(std::move(*response.answer.value));
        }
        return finish(std::move(response));
    });
}

SimulatedAccessibilityHost::Response SimulatedAccessibilityHost::respondLocked(ApplicationState& application,
                                                                               SimulatedElement& element,
                                                                               const Request& request) {
    const auto attribute = request.attribute;
    switch (request.kind) {
        case SimulatedRequestKind::copyValue:
            return Response{.answer = readLocked(application, element, attribute)};

        case SimulatedRequestKind::valueCount:
        case SimulatedRequestKind::copyValues: {
            auto answer = readLocked(application, element, attribute);
            if (answer.error != success) {
                return Response{.answer = answer};
            }
            const List* items = answer.value ? answer.value->asList() : nullptr;
            if (!items) {
                // Counting or slicing needs a list.
                return Response{.answer = Answer::failing(answer.value ? cannotComplete : noValue)};
            }
            const auto count = static_cast<int64_t>(items->size());
            if (request.kind == SimulatedRequestKind::valueCount) {
                return Response{.answer = Answer::withoutValue(), .count = count};
            }
            if (request.index < 0 || request.maxValues < 0) {
                return Response{.answer = Answer::failing(cannotComplete)};
            }
            const auto begin = std::min(request.index, count);
            const auto end = begin + std::min(request.maxValues, count - begin);
            return Response{.answer = Answer::of(Value::list(List(items->begin() + begin, items->begin() + end)))};
        }

        case SimulatedRequestKind::isSettable: {
            const bool settable = element.settable.count(attribute) != 0;
            const bool supported = settable || element.attributes.count(attribute) != 0 ||
                                   attribute == childrenAttribute || (attribute == parentAttribute && element.parent);
            if (!supported) {
                return Response{.answer = Answer::failing(attributeUnsupported)};
            }
            return Response{.answer = Answer::withoutValue(), .settable = settable};
        }

        case SimulatedRequestKind::setValue: {
            const Value& value = *request.value;
            if (element.behaviour) {
                if (const auto error = element.behaviour->set(element, attribute, value)) {
                    return Response{.answer = Answer::failing(*error)};
                }
            }
            if (const auto script = element.scriptedSets.find(attribute);
                script != element.scriptedSets.end() && !script->second.empty()) {
                const auto scripted = script->second.front();
                script->second.pop_front();
                if (scripted.applies) {
                    element.attributes.insert_or_assign(std::string(attribute), Answer::of(value));
                }
                return Response{.answer = Answer::failing(scripted.error)};
            }
            if (element.settable.count(attribute) == 0) {
                return Response{.answer = Answer::failing(attributeUnsupported)};
            }
            element.attributes.insert_or_assign(std::string(attribute), Answer::of(value));
            return Response{.answer = Answer::withoutValue()};
        }

        case SimulatedRequestKind::copyParameterized: {
            const Value& parameter = *request.value;
            if (element.behaviour) {
                if (auto answer = element.behaviour->readParameterized(element, attribute, parameter)) {
                    return Response{.answer = *answer};
                }
            }
            if (const auto entries = element.parameterized.find(attribute); entries != element.parameterized.end()) {
                for (const auto& entry : entries->second) {
                    if (!entry.parameter || *entry.parameter == parameter) {
                        return Response{.answer = entry.answer};
                    }
                }
                return Response{.answer = Answer::failing(noValue)};
            }
            if (auto marked = textMarkerAnswerLocked(application, element, attribute, parameter)) {
                return Response{.answer = std::move(*marked)};
            }
            if (attribute == childIndexAttribute) {
                const auto* child = parameter.asElement();
                if (!child) {
                    return Response{.answer = Answer::failing(cannotComplete)};
                }
                const auto position = std::find(element.children.begin(), element.children.end(), child->hash());
                if (child->processIdentifier() != application.application.processIdentifier ||
                    position == element.children.end()) {
                    return Response{.answer = Answer::failing(noValue)};
                }
                return Response{.answer = Answer::of(Value::integer(position - element.children.begin()))};
            }
            return Response{.answer = Answer::failing(attributeUnsupported)};
        }

        case SimulatedRequestKind::elementAtPosition: {
            const auto hit = elementAtLocked(application, element.identity, request.point);
            if (!hit) return Response{.answer = Answer::failing(noValue)};
            return Response{.answer = Answer::of(Value::element(makeElement(application.application.processIdentifier, *hit)))};
        }

        case SimulatedRequestKind::actionNames: {
            List names;
            for (const auto& action : element.actionNames) names.push_back(Value::string(action));
            return Response{.answer = Answer::of(Value::list(std::move(names)))};
        }
    }
    return Response{.answer = Answer::failing(cannotComplete)};
}

// The deepest element at or below `identity` whose frame holds the point; later siblings lie on
// top of earlier ones, and an element without a frame can still hold children that have one.
std::optional<uint64_t> SimulatedAccessibilityHost::elementAtLocked(const ApplicationState& application,
                                                                    uint64_t identity, Point point) const {
    const auto found = application.elements.find(identity);
    if (found == application.elements.end() || isDarkLocked(application, identity)) return std::nullopt;
    auto& element = const_cast<SimulatedElement&>(found->second);
    for (auto child = element.children.rbegin(); child != element.children.rend(); ++child) {
        if (auto hit = elementAtLocked(application, *child, point)) return hit;
    }
    const auto frame = frameOf(element);
    if (frame && point.x >= frame->origin.x && point.x < frame->origin.x + frame->size.width &&
        point.y >= frame->origin.y && point.y < frame->origin.y + frame->size.height) {
        return identity;
    }
    return std::nullopt;
}

std::optional<Answer> SimulatedAccessibilityHost::textMarkerAnswerLocked(const ApplicationState& application,
                                                                         const SimulatedElement& element,
                                                                         std::string_view attribute,
                                                                         const Value& parameter) const {
    const auto& positions = element.textMarkers;
    if (positions.empty()) return std::nullopt;
    const auto indexOf = [&](const TextMarker* marker) -> std::optional<size_t> {
        if (!marker) return std::nullopt;
        for (size_t index = 0; index < positions.size(); ++index) {
            if (positions[index].marker == marker->data) return index;
        }
        return std::nullopt;
    };
    const auto pid = application.application.processIdentifier;
    if (attribute == "AXStringForTextMarkerRange") {
        const auto* range = parameter.asTextMarkerRange();
        const auto start = range ? indexOf(&range->start) : std::nullopt;
        const auto end = range ? indexOf(&range->end) : std::nullopt;
        if (!start || !end || *end < *start) return Answer::failing(illegalArgument);
        std::string text;
        for (size_t index = *start; index < *end; ++index) text += positions[index].text;
        return Answer::of(Value::string(std::move(text)));
    }
    if (attribute == "AXPreviousTextMarkerForTextMarker") {
        const auto index = indexOf(parameter.asTextMarker());
        if (!index) return Answer::failing(illegalArgument);
        if (*index == 0) return Answer::failing(noValue);
        return Answer::of(Value::textMarker(TextMarker{positions[*index - 1].marker}));
    }
    if (attribute == "AXUIElementForTextMarker") {
        const auto index = indexOf(parameter.asTextMarker());
        if (!index) return Answer::failing(illegalArgument);
        const auto owner = application.ids.find(positions[*index].ownerId);
        if (owner == application.ids.end()) return Answer::failing(noValue);
        return Answer::of(Value::element(makeElement(pid, owner->second)));
    }
    if (attribute == "AXTextMarkerRangeForUIElement") {
        const auto* asked = parameter.asElement();
        if (!asked) return Answer::failing(illegalArgument);
        const auto within = [&](const std::string& ownerId) {
            const auto owner = application.ids.find(ownerId);
            for (std::optional<uint64_t> current = owner == application.ids.end() ? std::nullopt
                                                                                  : std::optional(owner->second);
                 current;) {
                if (*current == asked->hash()) return true;
                const auto found = application.elements.find(*current);
                current = found == application.elements.end() ? std::nullopt : found->second.parent;
            }
            return false;
        };
        std::optional<size_t> first;
        std::optional<size_t> last;
        for (size_t index = 0; index < positions.size(); ++index) {
            if (!within(positions[index].ownerId)) continue;
            if (!first) first = index;
            last = index;
        }
        if (!first) return Answer::failing(noValue);
        const auto end = *last + 1 < positions.size() ? *last + 1 : *last;
        return Answer::of(Value::textMarkerRange(
            TextMarkerRange{TextMarker{positions[*first].marker}, TextMarker{positions[end].marker}}));
    }
    return std::nullopt;
}

}  // namespace corvaline::ax
