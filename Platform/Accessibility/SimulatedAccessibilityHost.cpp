#include "Platform/Accessibility/SimulatedAccessibilityHost.h"

#include "Platform/Accessibility/ElementReference.h"
#include "Platform/Accessibility/SimulatedTextField.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <sstream>

namespace corvaline::ax {

namespace {

Mutex installationMutex;
std::shared_ptr<SimulatedAccessibilityHost> installedHost GUARDED_BY(installationMutex);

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

}  // namespace corvaline::ax
