#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include "Platform/Accessibility/ElementReference.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace corvaline::ax {

namespace {

Mutex installationMutex;
std::shared_ptr<SimulatedAccessibilityHost> installedHost GUARDED_BY(installationMutex);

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

std::string describe(int32_t processIdentifier, std::string_view id) {
    std::ostringstream text;
    text << "no element \"" << id << "\" in process " << processIdentifier;
    return text.str();
}

}  // namespace

std::optional<Answer> SimulatedElementBehaviour::read(SimulatedElement&, std::string_view) { return std::nullopt; }

std::optional<Answer> SimulatedElementBehaviour::readParameterized(SimulatedElement&, std::string_view, const Value&) {
    return std::nullopt;
}

std::optional<ErrorCode> SimulatedElementBehaviour::set(SimulatedElement&, std::string_view, const Value&) {
    return std::nullopt;
}

std::shared_ptr<SimulatedAccessibilityHost> SimulatedAccessibilityHost::make() {
    return std::shared_ptr<SimulatedAccessibilityHost>(new SimulatedAccessibilityHost());
}

std::shared_ptr<SimulatedAccessibilityHost> SimulatedAccessibilityHost::installed() {
    MutexLock lock(installationMutex);
    return installedHost;
}

void SimulatedAccessibilityHost::install(std::shared_ptr<SimulatedAccessibilityHost> host) {
    MutexLock lock(installationMutex);
    installedHost = std::move(host);
}

SimulatedAccessibilityHost::Installation::Installation(std::shared_ptr<SimulatedAccessibilityHost> host)
    : previous_(installed()) {
    install(std::move(host));
}

SimulatedAccessibilityHost::Installation::~Installation() { install(std::move(previous_)); }

// --- Applications ---

uint64_t SimulatedAccessibilityHost::claimIdentity(State& state, uint64_t requested) {
    if (requested != 0) {
        if (!state.identities.insert(requested).second) {
            throw SimulatedFixtureError("element identity " + std::to_string(requested) + " is taken");
        }
        return requested;
    }
    while (state.identities.count(state.nextIdentity) != 0) {
        ++state.nextIdentity;
    }
    state.identities.insert(state.nextIdentity);
    return state.nextIdentity++;
}

std::string SimulatedAccessibilityHost::insertLocked(State& state, ApplicationState& application,
                                                     std::optional<uint64_t> parent, SimulatedElement element) {
    if (!element.id.empty() && application.ids.count(element.id) != 0) {
        throw SimulatedFixtureError("element id \"" + element.id + "\" is taken in process " +
                                    std::to_string(application.application.processIdentifier));
    }
    element.identity = claimIdentity(state, element.identity);
    if (element.id.empty()) {
        std::ostringstream id;
        id << '#' << std::hex << element.identity;
        element.id = id.str();
    }
    element.parent = parent;
    element.children.clear();
    if (element.revealedBy) {
        application.hasRevealedElements = true;
    }

    if (parent) {
        application.elements.at(*parent).children.push_back(element.identity);
    }
    const auto identity = element.identity;
    auto id = element.id;
    application.ids.emplace(id, identity);
    application.elements.emplace(identity, std::move(element));
    return id;
}

void SimulatedAccessibilityHost::launch(SimulatedApplication application, SimulatedElement root) {
    state_.withLock([&](State& state) {
        const auto processIdentifier = application.processIdentifier;
        if (state.applications.count(processIdentifier) != 0) {
            throw SimulatedFixtureError("process " + std::to_string(processIdentifier) + " is already running");
        }
        auto& launched = state.applications[processIdentifier];
        launched.application = std::move(application);
        try {
            const auto id = insertLocked(state, launched, std::nullopt, std::move(root));
            launched.root = launched.ids.at(id);
            syncShownTextLocked(state, launched);
            changedLocked(state, launched);
        } catch (...) {
            state.applications.erase(processIdentifier);
            throw;
        }
    });
}

std::string SimulatedAccessibilityHost::addElement(int32_t processIdentifier, std::string_view parentId,
                                                   SimulatedElement element) {
    return state_.withLock([&](State& state) {
        auto& application = applicationLocked(state, processIdentifier);
        const auto parent = application.ids.find(parentId);
        if (parent == application.ids.end()) {
            throw SimulatedFixtureError(describe(processIdentifier, parentId));
        }
        auto id = insertLocked(state, application, parent->second, std::move(element));
        syncShownTextLocked(state, application);
        changedLocked(state, application);
        return id;
    });
}

void SimulatedAccessibilityHost::terminate(int32_t processIdentifier) {
    state_.withLock([&](State& state) { state.applications.erase(processIdentifier); });
}

std::optional<SimulatedApplication> SimulatedAccessibilityHost::application(int32_t processIdentifier) const {
    return state_.withLock([&](const State& state) -> std::optional<SimulatedApplication> {
        const auto found = state.applications.find(processIdentifier);
        if (found == state.applications.end()) {
            return std::nullopt;
        }
        return found->second.application;
    });
}

std::vector<SimulatedApplication> SimulatedAccessibilityHost::applications() const {
    return state_.withLock([](const State& state) {
        std::vector<SimulatedApplication> running;
        for (const auto& [processIdentifier, application] : state.applications) {
            running.push_back(application.application);
        }
        return running;
    });
}

// --- Elements ---

Element SimulatedAccessibilityHost::makeElement(int32_t processIdentifier, uint64_t identity) const {
    auto reference = std::make_shared<Element::Reference>();
    reference->host = std::const_pointer_cast<SimulatedAccessibilityHost>(shared_from_this());
    reference->hostKey = this;
    reference->processIdentifier = processIdentifier;
    reference->identity = identity;
    return Element(std::move(reference));
}

SimulatedAccessibilityHost::ApplicationState& SimulatedAccessibilityHost::applicationLocked(
    State& state, int32_t processIdentifier) {
    const auto found = state.applications.find(processIdentifier);
    if (found == state.applications.end()) {
        throw SimulatedFixtureError("no application with process " + std::to_string(processIdentifier));
    }
    return found->second;
}

SimulatedElement& SimulatedAccessibilityHost::elementLocked(State& state, int32_t processIdentifier,
                                                            std::string_view id) {
    auto& application = applicationLocked(state, processIdentifier);
    const auto found = application.ids.find(id);
    if (found == application.ids.end()) {
        throw SimulatedFixtureError(describe(processIdentifier, id));
    }
    return application.elements.at(found->second);
}

const SimulatedElement& SimulatedAccessibilityHost::elementLocked(const State& state, int32_t processIdentifier,
                                                                  std::string_view id) {
    return elementLocked(const_cast<State&>(state), processIdentifier, id);
}

Element SimulatedAccessibilityHost::element(int32_t processIdentifier, std::string_view id) const {
    const auto identity =
        state_.withLock([&](const State& state) { return elementLocked(state, processIdentifier, id).identity; });
    return makeElement(processIdentifier, identity);
}

Element SimulatedAccessibilityHost::applicationElement(int32_t processIdentifier) const {
    // An application that is not running still gets an element; asking it fails.
    const auto root = state_.withLock([&](const State& state) -> uint64_t {
        const auto found = state.applications.find(processIdentifier);
        return found == state.applications.end() ? 0 : found->second.root;
    });
    return makeElement(processIdentifier, root);
}

void SimulatedAccessibilityHost::modifyElement(int32_t processIdentifier, std::string_view id,
                                               const std::function<void(SimulatedElement&)>& change) {
    state_.withLock([&](State& state) {
        change(elementLocked(state, processIdentifier, id));
        auto& application = applicationLocked(state, processIdentifier);
        syncShownTextLocked(state, application);
        changedLocked(state, application);
    });
}

void SimulatedAccessibilityHost::modifyElements(int32_t processIdentifier,
                                                const std::function<void(SimulatedElement&)>& change) {
    state_.withLock([&](State& state) {
        const auto found = state.applications.find(processIdentifier);
        if (found == state.applications.end()) {
            return;
        }
        auto& application = found->second;
        std::vector<uint64_t> pending{application.root};
        while (!pending.empty()) {
            const auto identity = pending.back();
            pending.pop_back();
            const auto element = application.elements.find(identity);
            if (element == application.elements.end()) {
                continue;
            }
            change(element->second);
            pending.insert(pending.end(), element->second.children.rbegin(), element->second.children.rend());
        }
        syncShownTextLocked(state, application);
        changedLocked(state, application);
    });
}

void SimulatedAccessibilityHost::visitElements(int32_t processIdentifier,
                                               const std::function<void(const SimulatedElement&)>& visit) const {
    state_.withLock([&](const State& state) {
        const auto found = state.applications.find(processIdentifier);
        if (found == state.applications.end()) return;
        const auto& application = found->second;
        std::vector<uint64_t> pending{application.root};
        while (!pending.empty()) {
            const auto identity = pending.back();
            pending.pop_back();
            const auto element = application.elements.find(identity);
            if (element == application.elements.end()) continue;
            visit(element->second);
            pending.insert(pending.end(), element->second.children.rbegin(), element->second.children.rend());
        }
    });
}

uint64_t SimulatedAccessibilityHost::changeCount(int32_t processIdentifier) const {
    return state_.withLock([&](const State& state) -> uint64_t {
        const auto found = state.applications.find(processIdentifier);
        return found == state.applications.end() ? 0 : found->second.changeCount;
    });
}

void SimulatedAccessibilityHost::changedLocked(State& state, ApplicationState& application) {
    application.changeCount = ++state.changes;
}

void SimulatedAccessibilityHost::setAttribute(int32_t processIdentifier, std::string_view id, std::string attribute,
                                              Answer answer) {
    state_.withLock([&](State& state) {
        elementLocked(state, processIdentifier, id).attributes.insert_or_assign(std::move(attribute), std::move(answer));
        changedLocked(state, applicationLocked(state, processIdentifier));
    });
}

void SimulatedAccessibilityHost::setFault(int32_t processIdentifier, std::string_view id, std::string attribute,
                                          SimulatedFault fault) {
    state_.withLock([&](State& state) {
        elementLocked(state, processIdentifier, id).faults.insert_or_assign(std::move(attribute), fault);
        changedLocked(state, applicationLocked(state, processIdentifier));
    });
}

std::optional<Answer> SimulatedAccessibilityHost::storedAttribute(int32_t processIdentifier, std::string_view id,
                                                                  std::string_view attribute) const {
    return state_.withLock([&](const State& state) -> std::optional<Answer> {
        const auto& element = elementLocked(state, processIdentifier, id);
        const auto found = element.attributes.find(attribute);
        if (found == element.attributes.end()) {
            return std::nullopt;
        }
        return found->second;
    });
}

// --- The platform around the trees ---

void SimulatedAccessibilityHost::setProcessTrusted(bool trusted) {
    state_.set(&State::trusted, trusted);
}

int64_t SimulatedAccessibilityHost::trustChecks() const {
    return state_.get(&State::trustChecks);
}

int64_t SimulatedAccessibilityHost::promptsShown() const {
    return state_.get(&State::promptsShown);
}

void SimulatedAccessibilityHost::setDefaultMessagingTimeout(float seconds) {
    state_.set(&State::defaultTimeout, seconds);
}

void SimulatedAccessibilityHost::setRefusesValueBoxing(bool refuses) {
    state_.set(&State::refusesValueBoxing, refuses);
}

void SimulatedAccessibilityHost::setTextMeasure(SimulatedTextMeasure measure) {
    state_.withLock([&](State& state) {
        state.textMeasure = std::move(measure);
        // Lines wrapped with the measure before would not be this one's.
        state.documentWraps.clear();
        for (auto& [processIdentifier, application] : state.applications) {
            syncShownTextLocked(state, application);
            changedLocked(state, application);
        }
    });
}

void SimulatedAccessibilityHost::removeLocked(ApplicationState& application, uint64_t identity) const {
    const auto found = application.elements.find(identity);
    if (found == application.elements.end()) return;
    for (const auto child : std::vector<uint64_t>(found->second.children)) removeLocked(application, child);
    if (found->second.parent) {
        if (const auto parent = application.elements.find(*found->second.parent); parent != application.elements.end()) {
            auto& siblings = parent->second.children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), identity), siblings.end());
        }
    }
    application.ids.erase(found->second.id);
    application.elements.erase(found);
}

void SimulatedAccessibilityHost::setFieldsMeasureText(bool measure) {
    state_.withLock([&](State& state) {
        state.fieldsMeasureText = measure;
        for (auto& [processIdentifier, application] : state.applications) {
            for (auto& [identity, element] : application.elements) {
                if (auto* field = dynamic_cast<SimulatedTextField*>(element.behaviour.get())) {
                    field->setTextMeasure(measure ? state.textMeasure : SimulatedTextMeasure{});
                }
            }
            syncShownTextLocked(state, application);
            changedLocked(state, application);
        }
    });
}

void SimulatedAccessibilityHost::syncShownTextLocked(State& state, ApplicationState& application) const {
    std::vector<uint64_t> editors;
    // A tree loaded while fields measure their text measures too.
    if (state.fieldsMeasureText) {
        for (auto& [identity, element] : application.elements) {
            auto* field = dynamic_cast<SimulatedTextField*>(element.behaviour.get());
            if (field && !field->measuresText()) field->setTextMeasure(state.textMeasure);
        }
    }
    for (const auto& [identity, element] : application.elements) {
        const auto* field = dynamic_cast<const SimulatedTextField*>(element.behaviour.get());
        if (!field) continue;
        if (field->state().document) editors.push_back(identity);
        // The leaves still in the tree show the text; one that is gone shows nothing.
        std::vector<uint64_t> leaves;
        std::vector<std::string> shown;
        for (const auto& id : field->state().leaves) {
            const auto leaf = application.ids.find(id);
            if (leaf == application.ids.end()) continue;
            leaves.push_back(leaf->second);
            const auto& attributes = application.elements.at(leaf->second).attributes;
            const auto value = attributes.find("AXValue");
            const auto* text = value != attributes.end() && value->second.value ? value->second.value->asString() : nullptr;
            shown.push_back(text ? *text : std::string());
        }
        // A leaf that has a frame covers its text as the field lays it out.
        const auto texts = field->leafTexts(shown);
        int64_t start = 0;
        for (size_t index = 0; index < leaves.size(); ++index) {
            auto& attributes = application.elements.at(leaves[index]).attributes;
            attributes.insert_or_assign("AXValue", Answer::of(Value::string(texts[index])));
            const auto length = static_cast<int64_t>(text::utf16Length(texts[index]));
            const auto bounds = field->boundsForRange(Range{start, length});
            if (bounds && attributes.count("AXPosition") != 0) {
                attributes.insert_or_assign("AXPosition", Answer::of(Value::point(bounds->origin)));
                attributes.insert_or_assign("AXSize", Answer::of(Value::size(bounds->size)));
            }
            start += length;
        }
    }
    const auto processIdentifier = application.application.processIdentifier;
    for (const auto editorIdentity : editors) {
        auto& editor = application.elements.at(editorIdentity);
        const auto* field = dynamic_cast<const SimulatedTextField*>(editor.behaviour.get());
        const auto& layout = *field->state().document;
        const std::string editorId = editor.id;
        auto& wraps = state.documentWraps[{processIdentifier, editorIdentity}];
        const auto view =
            simulatedDocumentView(editorId, field->text(), field->selection(), layout, state.textMeasure, &wraps);

        // Rebuilt in place: an element that stays keeps its identity, one that is gone is removed.
        std::set<std::string, std::less<>> wanted;
        std::map<uint64_t, std::vector<uint64_t>> children{{editorIdentity, {}}};
        for (const auto& node : view.nodes) {
            wanted.insert(node.id);
            const auto parent = application.ids.at(node.parentId);
            auto existing = application.ids.find(node.id);
            if (existing != application.ids.end() && application.elements.at(existing->second).parent != parent) {
                removeLocked(application, existing->second);
                existing = application.ids.end();
            }
            const auto identity = existing != application.ids.end()
                                      ? existing->second
                                      : application.ids.at(insertLocked(state, application, parent, SimulatedElement{.id = node.id}));
            auto& element = application.elements.at(identity);
            element.attributes = node.attributes;
            for (const auto& [attribute, id] : node.elementAttributes) {
                element.attributes.insert_or_assign(
                    attribute, Answer::of(Value::element(makeElement(processIdentifier, application.ids.at(id)))));
            }
            element.parameterized = node.parameterized;
            children[parent].push_back(identity);
            children.try_emplace(identity);
        }
        for (const auto child : std::vector<uint64_t>(application.elements.at(editorIdentity).children)) {
            if (wanted.count(application.elements.at(child).id) == 0) removeLocked(application, child);
        }
        for (auto& [identity, list] : children) {
            auto& element = application.elements.at(identity);
            for (const auto child : std::vector<uint64_t>(element.children)) {
                if (std::find(list.begin(), list.end(), child) == list.end()) removeLocked(application, child);
            }
            application.elements.at(identity).children = std::move(list);
        }
        if (!layout.caretElement.empty()) {
            if (const auto caret = application.ids.find(layout.caretElement); caret != application.ids.end()) {
                auto& element = application.elements.at(caret->second);
                element.attributes.insert_or_assign("AXPosition", Answer::of(Value::point(view.caret.origin)));
                element.attributes.insert_or_assign("AXSize", Answer::of(Value::size(view.caret.size)));
            }
        }
    }
}

bool SimulatedAccessibilityHost::refusesValueBoxing() const {
    return state_.get(&State::refusesValueBoxing);
}

bool SimulatedAccessibilityHost::checkTrust(const Dictionary& options) {
    bool prompt = false;
    if (const auto found = options.find("AXTrustedCheckOptionPrompt"); found != options.end()) {
        const auto number = found->second.asNumber();
        prompt = number && !number->isZero();
    }
    return state_.withLock([&](State& state) {
        ++state.trustChecks;
        if (prompt && !state.trusted) {
            ++state.promptsShown;
        }
        return state.trusted;
    });
}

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
