#include "Apps/OpenAIDesktop/Extraction/OpenAIDesktopSurfaceRouterReads.h"

#include "Apps/OpenAIDesktop/Extraction/CodexResponseAnnotationAuthoringProof.h"

namespace corvaline::openai_desktop {

OpenAIDesktopSurfaceRouterReads::OpenAIDesktopSurfaceRouterReads(const Reader& reader) : reader_(reader) {}

bool OpenAIDesktopSurfaceRouterReads::cancelled() { return isCurrentTaskCancelled(); }

std::string OpenAIDesktopSurfaceRouterReads::string(std::string_view attribute, const AXUIElement& element) const {
    return reader_.stringAttribute(attribute, element, OpenAIDesktopSurfaceRouter::readTimeout).value_or("");
}

std::optional<std::string> OpenAIDesktopSurfaceRouterReads::optionalString(std::string_view attribute,
                                                                           const AXUIElement& element) const {
    return reader_.stringAttribute(attribute, element, OpenAIDesktopSurfaceRouter::readTimeout);
}

std::optional<AXUIElement> OpenAIDesktopSurfaceRouterReads::element(std::string_view attribute,
                                                                    const AXUIElement& element) const {
    return reader_.elementAttribute(attribute, element, OpenAIDesktopSurfaceRouter::readTimeout);
}

std::optional<AXUIElement> OpenAIDesktopSurfaceRouterReads::parent(const AXUIElement& element) const {
    return this->element("AXParent", element);
}

std::optional<bool> OpenAIDesktopSurfaceRouterReads::boolean(std::string_view attribute,
                                                             const AXUIElement& element) const {
    return reader_.boolAttribute(attribute, element, OpenAIDesktopSurfaceRouter::readTimeout);
}

AXChildrenReadResult<AXUIElement> OpenAIDesktopSurfaceRouterReads::children(const AXUIElement& element) const {
    return reader_.childrenResult(element, OpenAIDesktopSurfaceRouter::readTimeout);
}

std::optional<std::vector<AXUIElement>> OpenAIDesktopSurfaceRouterReads::availableChildren(
    const AXUIElement& element) const {
    return children(element).availableValue();
}

bool OpenAIDesktopSurfaceRouterReads::equal(const AXUIElement& first, const AXUIElement& second) const {
    return reader_.elementsEqual(first, second);
}

bool OpenAIDesktopSurfaceRouterReads::contains(const std::vector<AXUIElement>& elements,
                                               const AXUIElement& wanted) const {
    return std::any_of(elements.begin(), elements.end(), [&](const AXUIElement& item) { return equal(item, wanted); });
}

std::string OpenAIDesktopSurfaceRouterReads::trimmed(std::string_view text) {
    return std::string(text::trimmingWhiteSpaceAndNewlines(text));
}

std::vector<std::string> OpenAIDesktopSurfaceRouterReads::domClasses(const AXUIElement& element) const {
    std::vector<std::string> classes;
    if (const auto list =
            reader_.stringListAttribute("AXDOMClassList", element, OpenAIDesktopSurfaceRouter::readTimeout)) {
        for (const auto& entry : *list) {
            splitAtWhiteSpace(entry, classes);
        }
    }
    if (classes.empty()) {
        if (const auto single = optionalString("AXDOMClassList", element)) {
            splitAtWhiteSpace(*single, classes);
        }
    }
    return classes;
}

bool OpenAIDesktopSurfaceRouterReads::hasClass(const std::vector<std::string>& classes, std::string_view name) {
    return std::find(classes.begin(), classes.end(), name) != classes.end();
}

bool OpenAIDesktopSurfaceRouterReads::isKnownLeafRole(std::string_view role) {
    static constexpr std::array<std::string_view, 8> leaves = {
        "AXStaticText", "AXButton", "AXImage", "AXTextArea", "AXTextField", "AXLink", "AXCheckBox", "AXRadioButton"};
    return std::find(leaves.begin(), leaves.end(), role) != leaves.end();
}

std::optional<int64_t> OpenAIDesktopSurfaceRouterReads::decimalInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const std::string_view parsed = text.front() == '+' ? digits : text;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), value);
    if (error != std::errc() || end != parsed.data() + parsed.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<OpenAIDesktopSurfaceRouterReads::TargetProof> OpenAIDesktopSurfaceRouterReads::writingTargetProof(
    const AXUIElement& element, const std::optional<std::string>& role) {
    if (cancelled()) {
        return std::nullopt;
    }
    if ((role ? *role : string("AXRole", element)) != "AXTextArea") {
        return std::nullopt;
    }
    if (boolean("AXEnabled", element) == false || boolean("AXEditable", element) == false) {
        return std::nullopt;
    }
    if (reader_.isAttributeSettable("AXValue", element, OpenAIDesktopSurfaceRouter::readTimeout) != true) {
        return std::nullopt;
    }
    const auto domIdentifier = string("AXDOMIdentifier", element);
    const auto classes = domClasses(element);
    if (const auto description = optionalString("AXDescription", element);
        description && trimmed(*description) == "Note") {
        return responseAnnotationAuthoringProof(element, domIdentifier, classes);
    }
    if (domIdentifier == "prompt-textarea" || hasClass(classes, "ProseMirror") ||
        hasClass(classes, "ProseMirror-focused")) {
        return TargetProof{typename TargetProof::TaskComposer{}};
    }
    return std::nullopt;
}

std::optional<AXUIElement> OpenAIDesktopSurfaceRouterReads::uniqueFocusedOwner(const AXUIElement& window) {
    if (cancelled()) {
        return std::nullopt;
    }
    const auto roots = availableChildren(window);
    if (!roots || roots->size() > childrenPerNode) {
        return std::nullopt;
    }
    Walk walk;
    for (auto child = roots->rbegin(); child != roots->rend(); ++child) {
        if (cancelled() || !collectFocusedOwner(*child, 0, walk) || walk.matches.size() > 1) {
            return std::nullopt;
        }
    }
    if (walk.matches.size() != 1) {
        return std::nullopt;
    }
    return walk.matches.front().element;
}

std::optional<OpenAIDesktopSurfaceRouterReads::Match> OpenAIDesktopSurfaceRouterReads::uniqueComposerMatch(
    const std::vector<AXUIElement>& roots) {
    Walk walk;
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) {
        if (cancelled() || !collectComposer(*root, 0, walk) || walk.matches.size() > 1) {
            return std::nullopt;
        }
    }
    if (walk.matches.size() != 1) {
        return std::nullopt;
    }
    return std::move(walk.matches.front());
}

ComposerAncestry OpenAIDesktopSurfaceRouterReads::composerAncestry(const AXUIElement& editable) {
    ComposerAncestry ancestry;
    AXUIElement branch = editable;
    for (int step = 0; step < ancestryLength; ++step) {
        if (cancelled()) {
            return {};
        }
        const auto parent = this->parent(branch);
        if (!parent) {
            break;
        }
        const auto subrole = string("AXSubrole", *parent);
        const auto classes = domClasses(*parent);
        if (hasClass(classes, "thread-scroll-container")) {
            ++ancestry.codexThreadContainerCount;
            if (hasCodexThreadContainerShape(*parent, branch)) {
                ++ancestry.validCodexThreadContainerCount;
            }
        }
        using Kind = typename LegacyChatBoundaryProof::Kind;
        if (subrole == "AXLandmarkForm") {
            ancestry.hasComposerForm = true;
        } else if (subrole == "AXApplicationDialog" || subrole == "AXLandmarkRegion") {
            if (!ancestry.legacyChatBoundary) {
                const auto kind = subrole == "AXApplicationDialog" ? Kind::applicationDialog : Kind::landmarkRegion;
                ancestry.legacyChatBoundary = LegacyChatBoundaryProof{kind, *parent};
            }
        } else if (subrole == "AXLandmarkMain") {
            ancestry.landmarkMain = *parent;
            ancestry.validCodexNewTaskHomeMainCount = hasCodexNewTaskHomeShape(*parent, classes, branch) ? 1 : 0;
            break;
        }
        branch = *parent;
    }
    return ancestry;
}

ComposerRouteResolution OpenAIDesktopSurfaceRouterReads::composerRouteResolution(const AXUIElement& editable) {
    using Reason = OpenAIDesktopTransientRouteUnavailabilityReason;
    using Variant = OpenAIDesktopRouteProofVariant;
    const auto ancestry = composerAncestry(editable);
    const auto threads = ancestry.codexThreadContainerCount;
    const auto validThreads = ancestry.validCodexThreadContainerCount;
    const auto newTask = ancestry.validCodexNewTaskHomeMainCount;
    const auto refused = [](Reason reason) {
        return ComposerRouteResolution{.disposition =
                                           OpenAIDesktopRouteAcquisitionDisposition::transientlyUnavailable(reason)};
    };
    const auto chat = [](Variant variant, const AXUIElement& boundary) {
        return ComposerRouteResolution{.route = OpenAIDesktopSurfaceRoute::chatGPT,
                                       .disposition = OpenAIDesktopRouteAcquisitionDisposition::available(),
                                       .routeProofVariant = variant,
                                       .chatTranscriptBoundary = boundary};
    };
    const auto codex = [](Variant variant, const AXUIElement& boundary) {
        return ComposerRouteResolution{.route = OpenAIDesktopSurfaceRoute::codex,
                                       .disposition = OpenAIDesktopRouteAcquisitionDisposition::available(),
                                       .routeProofVariant = variant,
                                       .codexTranscriptBoundary = boundary};
    };

    if (ancestry.hasComposerForm) {
        if (threads > 0 || newTask > 0) {
            return refused(Reason::composerRouteProofAmbiguous);
        }
        if (ancestry.legacyChatBoundary) {
            return chat(ancestry.legacyChatBoundary->routeProofVariant(), ancestry.legacyChatBoundary->boundary);
        }
        if (ancestry.landmarkMain) {
            return chat(Variant::chatComposerFormLandmarkMain, *ancestry.landmarkMain);
        }
        return refused(Reason::composerRouteAncestryMissing);
    }
    if (ancestry.legacyChatBoundary && (threads >= 1 || newTask >= 1)) {
        return refused(Reason::composerRouteProofAmbiguous);
    }
    if (!ancestry.legacyChatBoundary && (threads >= 2 || newTask >= 2)) {
        return refused(Reason::composerRouteProofAmbiguous);
    }
    if (validThreads == 1 && ancestry.landmarkMain) {
        return codex(Variant::codexThreadContainerLandmarkMain, *ancestry.landmarkMain);
    }
    if (newTask == 1 && ancestry.landmarkMain) {
        return codex(Variant::codexNewTaskHomeLandmarkMain, *ancestry.landmarkMain);
    }
    return refused(Reason::composerRouteAncestryMissing);
}

FocusedComposerSearch OpenAIDesktopSurfaceRouterReads::focusedComposerSearch(const std::optional<AXUIElement>& root) {
    using Search = FocusedComposerSearch;
    auto search = focusedComposerSearchSteps(root);
    if (!std::holds_alternative<typename Search::Resolved>(search.value) && cancelled()) {
        return Search{typename Search::TransientlyUnavailable{
            OpenAIDesktopTransientRouteUnavailabilityReason::focusedOwnerMissing}};
    }
    return search;
}

FocusedComposerSearch OpenAIDesktopSurfaceRouterReads::focusedComposerSearchSteps(
    const std::optional<AXUIElement>& root) {
    using Reason = OpenAIDesktopTransientRouteUnavailabilityReason;
    using Search = FocusedComposerSearch;
    using Proof = OpenAIDesktopFocusOwnerProof;
    if (cancelled()) {
        return Search{typename Search::TransientlyUnavailable{Reason::focusedOwnerMissing}};
    }
    if (!root) {
        return Search{typename Search::TransientlyUnavailable{Reason::applicationRootMissing}};
    }
    const auto rootFocused = element("AXFocusedUIElement", *root);
    std::optional<FocusedComposerResolution> found;
    if (rootFocused) {
        found = composerResolution(*rootFocused, *rootFocused, Proof::focusedUIElement);
    }
    const auto window = element("AXFocusedWindow", *root);
    if (!window) {
        return Search{typename Search::TransientlyUnavailable{Reason::focusedWindowMissing}};
    }
    if (found) {
        return Search{typename Search::Resolved{std::move(*found)}};
    }
    const auto windowFocused = element("AXFocusedUIElement", *window);
    if (windowFocused) {
        if (auto inWindow = composerResolution(*windowFocused, *windowFocused, Proof::focusedUIElement)) {
            return Search{typename Search::Resolved{std::move(*inWindow)}};
        }
    }
    const auto owner = uniqueFocusedOwner(*window);
    if (!owner) {
        if (rootFocused || windowFocused) {
            return Search{typename Search::UnsupportedFocus{}};
        }
        return Search{typename Search::TransientlyUnavailable{Reason::focusedOwnerMissing}};
    }
    auto composer = uniqueComposerMatch({*owner});
    if (!composer || !composer->proof) {
        return Search{typename Search::UnsupportedFocus{}};
    }
    return Search{typename Search::Resolved{FocusedComposerResolution{
        composer->element, *owner, Proof::uniqueFocusedDescendant, std::move(*composer->proof)}}};
}

OpenAIDesktopSurfaceResolution OpenAIDesktopSurfaceRouterReads::resolution(const std::optional<AXUIElement>& root) {
    using Search = FocusedComposerSearch;
    auto search = focusedComposerSearch(root);
    OpenAIDesktopSurfaceResolution result;
    if (const auto* transient = std::get_if<typename Search::TransientlyUnavailable>(&search.value)) {
        result.routeAcquisitionDisposition =
            OpenAIDesktopRouteAcquisitionDisposition::transientlyUnavailable(transient->reason);
        return result;
    }
    auto* resolved = std::get_if<typename Search::Resolved>(&search.value);
    if (!resolved) {
        result.routeAcquisitionDisposition = OpenAIDesktopRouteAcquisitionDisposition::definitivelyUnsupported();
        return result;
    }
    auto& found = resolved->found;
    result.writingTarget = found.targetProof.writingTarget();
    result.focusedEditable = found.focusedEditable;
    result.focusOwner = found.focusOwner;
    result.focusOwnerProof = found.focusOwnerProof;
    if (const auto* comment = found.targetProof.comment()) {
        result.route = OpenAIDesktopSurfaceRoute::codex;
        result.routeAcquisitionDisposition = OpenAIDesktopRouteAcquisitionDisposition::available();
        result.routeProofVariant = OpenAIDesktopRouteProofVariant::codexResponseAnnotationLandmarkMain;
        result.responseAnnotationIdentity = comment->annotationIdentity;
        result.codexTranscriptBoundary = comment->codexMain;
        return result;
    }
    auto route = composerRouteResolution(found.focusedEditable);
    result.route = route.route;
    result.routeAcquisitionDisposition = route.disposition;
    result.routeProofVariant = route.routeProofVariant;
    result.chatTranscriptBoundary = std::move(route.chatTranscriptBoundary);
    result.codexTranscriptBoundary = std::move(route.codexTranscriptBoundary);
    return result;
}

OpenAIDesktopSurfaceRoute OpenAIDesktopSurfaceRouterReads::routeForFocusedEditable(const AXUIElement& editable) {
    const auto proof = writingTargetProof(editable);
    if (!proof) {
        return OpenAIDesktopSurfaceRoute::unsupported;
    }
    if (proof->comment()) {
        return OpenAIDesktopSurfaceRoute::codex;
    }
    return composerRouteResolution(editable).route;
}

bool OpenAIDesktopSurfaceRouterReads::focusOwnerIsCurrent(const AXUIElement& owner, OpenAIDesktopFocusOwnerProof proof,
                                                          const AXUIElement& root, const AXUIElement& window) {
    const auto rootFocused = element("AXFocusedUIElement", root);
    const auto windowFocused = element("AXFocusedUIElement", window);
    if (proof == OpenAIDesktopFocusOwnerProof::uniqueFocusedDescendant) {
        if ((rootFocused && !equal(*rootFocused, owner)) || (windowFocused && !equal(*windowFocused, owner))) {
            return false;
        }
        const auto unique = uniqueFocusedOwner(window);
        return unique && equal(*unique, owner);
    }
    if (rootFocused) {
        return equal(*rootFocused, owner);
    }
    return windowFocused && equal(*windowFocused, owner);
}

void OpenAIDesktopSurfaceRouterReads::splitAtWhiteSpace(std::string_view text, std::vector<std::string>& into) {
    size_t offset = 0;
    size_t start = 0;
    while (offset < text.size()) {
        const auto decoded = text::decodeScalar(text, offset);
        if (text::isWhiteSpace(decoded.scalar) && decoded.valid) {
            if (offset > start) {
                into.emplace_back(text.substr(start, offset - start));
            }
            start = offset + decoded.length;
        }
        offset += decoded.length;
    }
    if (text.size() > start) {
        into.emplace_back(text.substr(start));
    }
}

std::optional<FocusedComposerResolution> OpenAIDesktopSurfaceRouterReads::composerResolution(
    const AXUIElement& start, const AXUIElement& owner, OpenAIDesktopFocusOwnerProof proof) {
    if (cancelled()) {
        return std::nullopt;
    }
    std::optional<Match> editable = editableOnFocusPath(start);
    if (!editable) {
        editable = uniqueComposerMatch({start});
    }
    if (!editable || !editable->proof) {
        return std::nullopt;
    }
    return FocusedComposerResolution{editable->element, owner, proof, std::move(*editable->proof)};
}

std::optional<OpenAIDesktopSurfaceRouterReads::Match> OpenAIDesktopSurfaceRouterReads::editableOnFocusPath(
    const AXUIElement& start) {
    AXUIElement current = start;
    for (int step = 0; step < focusPathLength; ++step) {
        if (cancelled()) {
            return std::nullopt;
        }
        if (auto proof = writingTargetProof(current)) {
            return Match{current, std::move(proof)};
        }
        if (step + 1 == focusPathLength) {
            break;
        }
        auto next = element("AXFocusedUIElement", current);
        if (!next) {
            return std::nullopt;
        }
        current = std::move(*next);
    }
    return std::nullopt;
}

std::optional<bool> OpenAIDesktopSurfaceRouterReads::answerBeforeVisit(int depth, Walk& walk) {
    if (cancelled()) {
        return false;
    }
    if (walk.matches.size() >= 2) {
        return true;
    }
    if (depth > walkDepth || walk.visited > walkVisitLimit - 1) {
        return false;
    }
    ++walk.visited;
    return std::nullopt;
}

bool OpenAIDesktopSurfaceRouterReads::collectFocusedOwner(const AXUIElement& node, int depth, Walk& walk) {
    if (const auto answer = answerBeforeVisit(depth, walk)) {
        return *answer;
    }
    if (boolean("AXFocused", node) == true) {
        walk.matches.push_back(Match{node});
        return true;
    }
    return walkChildren(node, depth, walk, false, [this](const AXUIElement& child, int childDepth, Walk& inner) {
        return collectFocusedOwner(child, childDepth, inner);
    });
}

bool OpenAIDesktopSurfaceRouterReads::collectComposer(const AXUIElement& node, int depth, Walk& walk) {
    if (const auto answer = answerBeforeVisit(depth, walk)) {
        return *answer;
    }
    auto role = string("AXRole", node);
    if (auto proof = writingTargetProof(node, role)) {
        walk.matches.push_back(Match{node, std::move(proof)});
        return true;
    }
    const bool threadContainer = hasClass(domClasses(node), "thread-scroll-container");
    return walkChildren(
        node, depth, walk, threadContainer,
        [this](const AXUIElement& child, int childDepth, Walk& inner) {
            return collectComposer(child, childDepth, inner);
        },
        std::move(role));
}

bool OpenAIDesktopSurfaceRouterReads::walkChildren(const AXUIElement& node, int depth, Walk& walk, bool threadContainer,
                                                   FunctionRef<bool(const AXUIElement&, int, Walk&)> collect,
                                                   std::optional<std::string> role) {
    const auto read = children(node);
    if (read.is<AXChildrenReadResult<AXUIElement>::NoValue>()) {
        return isKnownLeafRole(role ? *role : string("AXRole", node));
    }
    const auto* available = read.as<AXChildrenReadResult<AXUIElement>::Available>();
    if (!available) {
        return false;
    }
    const auto& items = available->value;
    if (depth == walkDepth) {
        return items.empty();
    }
    size_t first = 0;
    size_t end = std::min(items.size(), childrenPerNode);
    bool complete = items.size() <= childrenPerNode;
    if (threadContainer) {
        if (items.size() < 2 || items.size() > childrenPerNode) {
            return false;
        }
        first = 1;
        end = items.size();
        complete = true;
    }
    for (size_t index = end; index > first; --index) {
        if (!collect(items[index - 1], depth + 1, walk)) {
            return false;
        }
        if (walk.matches.size() >= 2) {
            return true;
        }
    }
    return complete;
}

bool OpenAIDesktopSurfaceRouterReads::hasCodexThreadContainerShape(const AXUIElement& container,
                                                                   const AXUIElement& branch) const {
    const auto items = availableChildren(container);
    return items && items->size() == 2 && (equal((*items)[0], branch) != equal((*items)[1], branch));
}

bool OpenAIDesktopSurfaceRouterReads::hasCodexNewTaskHomeShape(const AXUIElement& main,
                                                               const std::vector<std::string>& mainClasses,
                                                               const AXUIElement& branch) const {
    if (!hasClass(mainClasses, "[container-name:home-main-content]")) {
        return false;
    }
    const auto items = availableChildren(main);
    if (!items || items->size() != 2) {
        return false;
    }
    const bool firstIsBranch = equal((*items)[0], branch);
    if (firstIsBranch == equal((*items)[1], branch)) {
        return false;
    }
    const AXUIElement& home = firstIsBranch ? (*items)[1] : (*items)[0];
    if (string("AXRole", home) != "AXGroup") {
        return false;
    }
    const auto parts = availableChildren(home);
    if (!parts || parts->size() < 2 || parts->size() > 3) {
        return false;
    }
    if (string("AXRole", (*parts)[0]) != "AXStaticText" || string("AXRole", (*parts)[1]) != "AXPopUpButton") {
        return false;
    }
    if (parts->size() == 3 && string("AXRole", (*parts)[2]) != "AXGroup") {
        return false;
    }
    return trimmed(string("AXValue", (*parts)[0])) == "What should we build in";
}

std::optional<OpenAIDesktopWritingTargetProof> OpenAIDesktopSurfaceRouterReads::responseAnnotationAuthoringProof(
    const AXUIElement& editor, const std::string& domIdentifier, const std::vector<std::string>& domClasses) {
    // The proof walks the main landmark for the task composer; a "Note" editor met on
    // that walk would start the same proof again, without end. Inside a proof, another
    // "Note" editor is no writing target.
    if (provingAuthoring_) {
        return std::nullopt;
    }
    provingAuthoring_ = true;
    auto result = CodexResponseAnnotationAuthoringProof(*this).proof(editor, domIdentifier, domClasses);
    provingAuthoring_ = false;
    return result;
}

}  // namespace corvaline::openai_desktop

namespace corvaline {

template class CaseVariant<
    openai_desktop::OpenAIDesktopWritingTargetProof::ResponseAnnotationComment,
    openai_desktop::OpenAIDesktopWritingTargetProof::TaskComposer>;
template class CaseVariant<
    openai_desktop::FocusedComposerSearch::Resolved,
    openai_desktop::FocusedComposerSearch::TransientlyUnavailable,
    openai_desktop::FocusedComposerSearch::UnsupportedFocus>;

}  // namespace corvaline
