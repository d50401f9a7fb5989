#include "Apps/OpenAIDesktop/Extraction/CodexResponseAnnotationAuthoringProof.h"

namespace corvaline::openai_desktop {

CodexResponseAnnotationAuthoringProof::CodexResponseAnnotationAuthoringProof(Reads& reads) : reads_(reads) {}

std::optional<CodexResponseAnnotationAuthoringProof::TargetProof> CodexResponseAnnotationAuthoringProof::proof(
    const AXUIElement& editor, const std::string& domIdentifier, const std::vector<std::string>& domClasses) {
    if (reads_.boolean("AXEnabled", editor) != true || reads_.boolean("AXFocused", editor) != true) {
        return std::nullopt;
    }
    if (!domIdentifier.empty() || domClasses.size() != 2 ||
        std::set<std::string>(domClasses.begin(), domClasses.end()) !=
            std::set<std::string>{"ProseMirror", "ProseMirror-focused"}) {
        return std::nullopt;
    }
    const auto placement = formAndOverlay(editor);
    if (!placement || !formControlsAreExact(placement->form, editor)) {
        return std::nullopt;
    }
    const auto markers = markerProof(placement->overlay);
    if (!markers) {
        return std::nullopt;
    }
    const auto webArea = nearestWebArea(placement->overlay);
    if (!webArea) {
        return std::nullopt;
    }
    const auto main = uniqueLandmarkMain(*webArea);
    if (!main) {
        return std::nullopt;
    }
    const auto composer = reads_.uniqueComposerMatch({*main});
    if (!composer || !composer->proof || composer->proof->writingTarget() != OpenAIDesktopWritingTarget::taskComposer) {
        return std::nullopt;
    }
    const auto attachment = attachmentProof(composer->element);
    if (!attachment) {
        return std::nullopt;
    }
    const auto count = attachment->annotationCount;
    if (count < 1 || (!markers->empty() && (*markers->begin() < 1 || *markers->rbegin() > count))) {
        return std::nullopt;
    }
    const auto route = reads_.composerRouteResolution(composer->element);
    if (route.route != OpenAIDesktopSurfaceRoute::codex || !route.codexTranscriptBoundary ||
        !reads_.equal(*route.codexTranscriptBoundary, *main) || route.chatTranscriptBoundary) {
        return std::nullopt;
    }
    return TargetProof{typename TargetProof::ResponseAnnotationComment{
        std::string(responseAnnotationIdentityPrefix) + std::to_string(count), *main}};
}

std::optional<int64_t> CodexResponseAnnotationAuthoringProof::markerIndex(std::string_view role, std::string_view title,
                                                                          std::string_view description) {
    if (role != "AXButton" || !Reads::trimmed(title).empty()) {
        return std::nullopt;
    }
    const auto text = Reads::trimmed(description);
    const auto lastSpace = text.rfind(' ');
    const auto piece =
        lastSpace == std::string::npos ? std::string_view(text) : std::string_view(text).substr(lastSpace + 1);
    const auto index = Reads::decimalInteger(piece);
    if (!index || *index <= 0 || text != "Response annotation " + std::to_string(*index)) {
        return std::nullopt;
    }
    return index;
}

std::string CodexResponseAnnotationAuthoringProof::annotationCountText(int64_t count) {
    return std::to_string(count) + (count == 1 ? " annotation" : " annotations");
}

std::optional<int64_t> CodexResponseAnnotationAuthoringProof::markerIndex(const AXUIElement& element) const {
    const auto role = reads_.string("AXRole", element);
    if (role != "AXButton") {
        return std::nullopt;
    }
    return markerIndex(role, reads_.string("AXTitle", element), reads_.string("AXDescription", element));
}

std::optional<ResponseAnnotationEditorPlacement> CodexResponseAnnotationAuthoringProof::formAndOverlay(
    const AXUIElement& editor) const {
    std::optional<AXUIElement> form;
    AXUIElement current = editor;
    for (int step = 0; step < formAncestors; ++step) {
        if (Reads::cancelled()) {
            return std::nullopt;
        }
        const auto parent = reads_.parent(current);
        if (!parent) {
            return std::nullopt;
        }
        if (reads_.string("AXSubrole", *parent) == "AXLandmarkForm") {
            if (form) {
                return std::nullopt;
            }
            if (auto anchor = structuralMarkerAnchor(*parent)) {
                return ResponseAnnotationEditorPlacement{*parent, std::move(*anchor)};
            }
            form = *parent;
        }
        if (Reads::hasClass(reads_.domClasses(*parent), "paged-annotation-editor-enter")) {
            if (!form) {
                return std::nullopt;
            }
            return ResponseAnnotationEditorPlacement{*form, *parent};
        }
        current = *parent;
    }
    return std::nullopt;
}

std::optional<AXUIElement> CodexResponseAnnotationAuthoringProof::structuralMarkerAnchor(
    const AXUIElement& form) const {
    AXUIElement current = form;
    std::optional<AXUIElement> previous;
    for (int level = 0; level < anchorLevels; ++level) {
        if (Reads::cancelled()) {
            return std::nullopt;
        }
        const auto parent = reads_.parent(current);
        if (!parent) {
            return std::nullopt;
        }
        const auto items = reads_.availableChildren(*parent);
        if (!items) {
            return std::nullopt;
        }
        if (!reads_.contains(*items, current)) {
            return previous;
        }
        size_t siblings = 0;
        size_t markers = 0;
        std::set<int64_t> indexes;
        bool repeated = false;
        for (const auto& item : *items) {
            if (reads_.equal(item, current)) {
                continue;
            }
            ++siblings;
            if (const auto index = markerIndex(item)) {
                ++markers;
                repeated = repeated || !indexes.insert(*index).second;
            }
        }
        if (siblings == 0) {
            previous = current;
            current = *parent;
            continue;
        }
        if (markers == 0) {
            return previous;
        }
        if (markers == siblings && !repeated) {
            return current;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<OptionalResponseAnnotationMarkerProof> CodexResponseAnnotationAuthoringProof::markerProof(
    const AXUIElement& overlay) const {
    const auto parent = reads_.parent(overlay);
    if (!parent) {
        return std::nullopt;
    }
    const auto items = reads_.availableChildren(*parent);
    if (!items || items->size() > childrenPerNode || !reads_.contains(*items, overlay)) {
        return std::nullopt;
    }
    OptionalResponseAnnotationMarkerProof indexes;
    for (const auto& item : *items) {
        if (reads_.equal(item, overlay)) {
            continue;
        }
        const auto index = markerIndex(item);
        if (!index || !indexes.insert(*index).second) {
            return std::nullopt;
        }
    }
    return indexes;
}

bool CodexResponseAnnotationAuthoringProof::formControlsAreExact(const AXUIElement& form,
                                                                 const AXUIElement& editor) const {
    Controls controls;
    if (!collectControls(form, 0, controls)) {
        return false;
    }
    if (controls.textAreas.size() != 1 || !reads_.equal(controls.textAreas.front(), editor)) {
        return false;
    }
    const std::string dictate =
        "\x1f"
        "Dictate";
    const std::string comment =
        "\x1f"
        "Comment";
    const std::set<std::string> keys(controls.buttonKeys.begin(), controls.buttonKeys.end());
    if (keys.size() != controls.buttonKeys.size()) {
        return false;
    }
    return keys == std::set<std::string>{dictate} || keys == std::set<std::string>{comment} ||
           keys == std::set<std::string>{dictate, comment};
}

bool CodexResponseAnnotationAuthoringProof::collectControls(const AXUIElement& node, int depth,
                                                            Controls& controls) const {
    if (Reads::cancelled() || depth > controlDepth) {
        return false;
    }
    if (++controls.visited > controlVisitLimit) {
        return false;
    }
    const auto role = reads_.string("AXRole", node);
    if (role == "AXTextArea") {
        controls.textAreas.push_back(node);
        return true;
    }
    if (role == "AXButton") {
        controls.buttonKeys.push_back(Reads::trimmed(reads_.string("AXTitle", node)) + "\x1f" +
                                      Reads::trimmed(reads_.string("AXDescription", node)));
        return true;
    }
    return walkChildrenInOrder(node, role, depth, controlDepth,
                               [&](const AXUIElement& child) { return collectControls(child, depth + 1, controls); });
}

bool CodexResponseAnnotationAuthoringProof::walkChildrenInOrder(const AXUIElement& node, const std::string& role,
                                                                int depth, int lastDepth,
                                                                FunctionRef<bool(const AXUIElement&)> visit) const {
    const auto read = reads_.children(node);
    if (read.is<AXChildrenReadResult<AXUIElement>::NoValue>()) {
        return Reads::isKnownLeafRole(role);
    }
    const auto* available = read.as<AXChildrenReadResult<AXUIElement>::Available>();
    if (!available || available->value.size() > childrenPerNode) {
        return false;
    }
    if (depth == lastDepth) {
        return available->value.empty();
    }
    for (const auto& child : available->value) {
        if (!visit(child)) {
            return false;
        }
    }
    return true;
}

std::optional<AXUIElement> CodexResponseAnnotationAuthoringProof::nearestWebArea(const AXUIElement& overlay) const {
    AXUIElement current = overlay;
    for (int step = 0; step < webAreaAncestors; ++step) {
        if (Reads::cancelled()) {
            return std::nullopt;
        }
        auto parent = reads_.parent(current);
        if (!parent) {
            return std::nullopt;
        }
        if (reads_.string("AXRole", *parent) == "AXWebArea") {
            return parent;
        }
        current = std::move(*parent);
    }
    return std::nullopt;
}

std::optional<AXUIElement> CodexResponseAnnotationAuthoringProof::uniqueLandmarkMain(const AXUIElement& webArea) const {
    MatchWalk walk;
    if (!collectLandmarkMains(webArea, 0, walk) || walk.matches.size() != 1) {
        return std::nullopt;
    }
    return walk.matches.front();
}

bool CodexResponseAnnotationAuthoringProof::collectLandmarkMains(const AXUIElement& node, int depth,
                                                                 MatchWalk& walk) const {
    const auto read = reads_.children(node);
    if (read.is<AXChildrenReadResult<AXUIElement>::NoValue>()) {
        return Reads::isKnownLeafRole(reads_.string("AXRole", node));
    }
    const auto* available = read.as<AXChildrenReadResult<AXUIElement>::Available>();
    if (!available || available->value.size() > childrenPerNode) {
        return false;
    }
    if (depth == walkDepth) {
        return available->value.empty();
    }
    for (const auto& child : available->value) {
        if (Reads::cancelled()) {
            return false;
        }
        if (walk.matches.size() >= 2) {
            return true;
        }
        if (depth + 1 > walkDepth || ++walk.visited > walkVisitLimit) {
            return false;
        }
        if (reads_.string("AXSubrole", child) == "AXLandmarkMain") {
            walk.matches.push_back(child);
            continue;
        }
        if (!collectLandmarkMains(child, depth + 1, walk)) {
            return false;
        }
    }
    return true;
}

std::optional<ResponseAnnotationsAttachmentProof> CodexResponseAnnotationAuthoringProof::attachmentProof(
    const AXUIElement& composer) const {
    AXUIElement current = composer;
    for (int step = 0; step < attachmentAncestors; ++step) {
        if (Reads::cancelled()) {
            return std::nullopt;
        }
        auto parent = reads_.parent(current);
        if (!parent) {
            return std::nullopt;
        }
        const auto search = attachmentSearch(*parent);
        if (search.first) {
            return search.first;
        }
        if (search.second) {  // contradictory
            return std::nullopt;
        }
        current = std::move(*parent);
    }
    return std::nullopt;
}

std::pair<std::optional<ResponseAnnotationsAttachmentProof>, bool>
CodexResponseAnnotationAuthoringProof::attachmentSearch(const AXUIElement& ancestor) const {
    if (Reads::cancelled()) {
        return {std::nullopt, true};
    }
    int64_t visited = 0;
    std::vector<AXUIElement> popUps;
    if (!collectPopUpButtons(ancestor, 0, visited, popUps)) {
        return {std::nullopt, true};
    }
    std::vector<AXUIElement> candidates;
    for (const auto& button : popUps) {
        if (Reads::trimmed(reads_.string("AXTitle", button)).ends_with(removeAttachment)) {
            candidates.push_back(button);
        }
    }
    if (candidates.empty()) {
        return {std::nullopt, false};
    }
    if (candidates.size() > 1) {
        return {std::nullopt, true};
    }
    auto proof = exactAttachment(candidates.front());
    return {proof, !proof};
}

bool CodexResponseAnnotationAuthoringProof::collectPopUpButtons(const AXUIElement& node, int depth, int64_t& visited,
                                                                std::vector<AXUIElement>& popUps) const {
    if (Reads::cancelled() || depth > popUpDepth) {
        return false;
    }
    if (++visited > popUpVisitLimit) {
        return false;
    }
    const auto role = reads_.string("AXRole", node);
    if (role == "AXPopUpButton") {
        popUps.push_back(node);
        return true;
    }
    if (role == "AXTextArea") {
        return true;
    }
    return walkChildrenInOrder(node, role, depth, popUpDepth, [&](const AXUIElement& child) {
        return collectPopUpButtons(child, depth + 1, visited, popUps);
    });
}

std::optional<ResponseAnnotationsAttachmentProof> CodexResponseAnnotationAuthoringProof::exactAttachment(
    const AXUIElement& button) const {
    if (!Reads::trimmed(reads_.string("AXDescription", button)).empty()) {
        return std::nullopt;
    }
    const auto title = Reads::trimmed(reads_.string("AXTitle", button));
    const auto count = Reads::decimalInteger(std::string_view(title).substr(0, title.find(' ')));
    if (!count || *count <= 0 || title != annotationCountText(*count) + " " + std::string(removeAttachment)) {
        return std::nullopt;
    }
    const auto parts = reads_.availableChildren(button);
    if (!parts || parts->size() != 3 || reads_.string("AXRole", (*parts)[0]) != "AXImage" ||
        reads_.string("AXRole", (*parts)[1]) != "AXGroup") {
        return std::nullopt;
    }
    if (soleStaticText((*parts)[1], 1) != annotationCountText(*count)) {
        return std::nullopt;
    }
    const auto& remove = (*parts)[2];
    if (reads_.string("AXRole", remove) != "AXButton" || !Reads::trimmed(reads_.string("AXTitle", remove)).empty() ||
        Reads::trimmed(reads_.string("AXDescription", remove)) != removeAttachment) {
        return std::nullopt;
    }
    const auto icon = reads_.availableChildren(remove);
    if (!icon || icon->size() != 1 || reads_.string("AXRole", icon->front()) != "AXImage") {
        return std::nullopt;
    }
    return ResponseAnnotationsAttachmentProof{*count};
}

std::optional<std::string> CodexResponseAnnotationAuthoringProof::soleStaticText(const AXUIElement& element,
                                                                                 int depth) const {
    if (reads_.string("AXRole", element) == "AXStaticText") {
        return reads_.optionalString("AXValue", element);
    }
    if (depth < 0) {
        return std::nullopt;
    }
    const auto items = reads_.availableChildren(element);
    if (!items || items->size() != 1) {
        return std::nullopt;
    }
    return soleStaticText(items->front(), depth - 1);
}

}  // namespace corvaline::openai_desktop
