#include "Apps/Outlook/Extraction/OutlookSubjectFieldExtractor.h"

#include <string>
#include <utility>
#include <vector>

namespace corvaline {

namespace {

using Extractor = OutlookSubjectFieldExtractor;

std::optional<AXUIElement> composeScope(const AXUIElement& editor, const Extractor::Reader& reader) {
    AXUIElement ancestor = editor;
    for (int level = 0; level < Extractor::scopeAncestorCount; ++level) {
        auto parent = reader.elementAttribute("AXParent", ancestor, Extractor::structureReadTimeout);
        if (!parent) return std::nullopt;
        ancestor = std::move(*parent);
    }
    if (reader.stringAttribute("AXRole", ancestor, Extractor::structureReadTimeout) !=
        std::optional<std::string>("AXSplitGroup")) {
        return std::nullopt;
    }
    return ancestor;
}

bool collectMatches(const AXUIElement& element, const Extractor::Reader& reader, int depth, int& remainingNodeBudget,
                    std::vector<std::string>& matches) {
    constexpr auto bounds = Extractor::subjectSearch;
    constexpr float structureTimeout = Extractor::structureReadTimeout;
    if (bounds.tooDeep(depth) || remainingNodeBudget <= 0 || matches.size() >= 2) return false;
    --remainingNodeBudget;
    const auto role = reader.stringAttribute("AXRole", element, structureTimeout).value_or("");
    const auto identifier = reader.stringAttribute("AXIdentifier", element, structureTimeout).value_or("");
    if (role == "AXTextField" && identifier == "subjectTextField") {
        auto value = reader.stringAttributeResult("AXValue", element, Extractor::valueReadTimeout).availableValue();
        if (!value) return false;
        matches.push_back(std::move(*value));
        return matches.size() == 1;
    }
    if (depth == bounds.depthLimit) return true;
    const auto children = reader.childrenResult(element, structureTimeout);
    using Children = AXChildrenReadResult<AXUIElement>;
    if (children.is<Children::Failure>()) return false;
    const auto* available = children.as<Children::Available>();
    if (!available) return true;
    if (bounds.tooWide(available->value.size())) return false;
    for (const auto& child : available->value) {
        if (!collectMatches(child, reader, depth + 1, remainingNodeBudget, matches)) return false;
    }
    return true;
}

}  // namespace

std::optional<OutlookSubjectFieldEvidence> OutlookSubjectFieldExtractor::evidence(const AXUIElement& editor,
                                                                                  const Reader& reader) {
    const auto scope = composeScope(editor, reader);
    if (!scope) return std::nullopt;
    int budget = subjectSearch.nodeBudget;
    std::vector<std::string> matches;
    if (!collectMatches(*scope, reader, 0, budget, matches) || matches.size() != 1) return std::nullopt;
    return OutlookSubjectFieldEvidence{.text = std::move(matches.front())};
}

}  // namespace corvaline
