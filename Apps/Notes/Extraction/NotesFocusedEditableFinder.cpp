#include "Apps/Notes/Extraction/NotesFocusedEditableFinder.h"

#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <utility>

namespace corvaline {

namespace {

using Finder = NotesFocusedEditableFinder;

}  // namespace

std::optional<Finder::FocusedEditableCandidate> Finder::find(const std::optional<AXUIElement>& root,
                                                             const Reader& reader) {
    if (!root) return std::nullopt;
    if (auto hit = candidate(*root, reader, false)) return hit;
    const auto focused = reader.elementAttribute("AXFocusedUIElement", *root, structureReadTimeout);
    if (!focused) return std::nullopt;
    return candidate(*focused, reader, true);
}

std::optional<Finder::FocusedEditableCandidate> Finder::candidate(const AXUIElement& element, const Reader& reader,
                                                                  bool focusConfirmed) {
    constexpr float timeout = structureReadTimeout;
    const std::string role = reader.stringAttribute("AXRole", element, timeout).value_or("");
    if (role != "AXTextArea") return std::nullopt;
    if (reader.stringAttribute("AXIdentifier", element, timeout) != std::optional<std::string>(bodyIdentifier)) {
        return std::nullopt;
    }
    if (!focusConfirmed && reader.boolAttribute("AXFocused", element, timeout) != true) return std::nullopt;
    if (reader.boolAttribute("AXEnabled", element, timeout) == false) return std::nullopt;
    if (reader.boolAttribute("AXEditable", element, timeout) == false) return std::nullopt;
    if (reader.isAttributeSettable("AXValue", element, timeout) != true) return std::nullopt;
    const auto container = reader.elementAttribute("AXParent", element, timeout);
    if (!container) return std::nullopt;
    if (reader.stringAttribute("AXRole", *container, timeout) != std::optional<std::string>("AXScrollArea")) {
        return std::nullopt;
    }
    if (reader.stringAttribute("AXIdentifier", *container, timeout) !=
        std::optional<std::string>(bodyContainerIdentifier)) {
        return std::nullopt;
    }
    const auto frame = reader.frame(element, timeout);
    if (!frame || !isFiniteNonEmpty(*frame)) return std::nullopt;
    auto elementIdentity = reader.stableIdentity(element);
    auto containerIdentity = reader.stableIdentity(*container);
    if (!elementIdentity || !containerIdentity) return std::nullopt;
    return FocusedEditableCandidate{.element = element,
                                    .bodyContainer = *container,
                                    .role = role,
                                    .subrole = reader.stringAttribute("AXSubrole", element, timeout).value_or(""),
                                    .frame = suggestionRect(*frame),
                                    .elementIdentity = std::move(*elementIdentity),
                                    .containerIdentity = std::move(*containerIdentity)};
}

}  // namespace corvaline
