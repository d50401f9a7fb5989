#pragma once

// Finds the message's one subject field near the body: the body's sixth ancestor must be the
// compose window's split group, and a shallow walk of it must meet exactly one subject field.
// Stateless; main thread.

#include "Accessibility/AXReading.h"
#include "SurfaceAdapters/Common/Reading/AXTreeWalkBounds.h"
#include "SurfaceProductContracts/Outlook/OutlookSurfaceProductContract.h"

#include <optional>
#include <string>
#include <vector>

namespace corvaline {

class OutlookSubjectFieldExtractor final {
public:
    OutlookSubjectFieldExtractor() = delete;

    static constexpr float structureReadTimeout = 0.02f;
    static constexpr float valueReadTimeout = 0.05f;
    static constexpr int scopeAncestorCount = 6;
    static constexpr AXTreeWalkBounds subjectSearch{.depthLimit = 2, .nodeBudget = 64, .childCap = 160};

    // Absent on any failure: no scope, a failed read, a second subject field, an exhausted
    // budget, too many children, or a subject field without a value. An empty subject is one.
    template <class Element>
    static std::optional<OutlookSubjectFieldEvidence> evidence(const Element& editor, const AXReading<Element>& reader) {
        const auto scope = composeScope(editor, reader);
        if (!scope) return std::nullopt;
        int budget = subjectSearch.nodeBudget;
        std::vector<std::string> matches;
        if (!collectMatches(*scope, reader, 0, budget, matches) || matches.size() != 1) return std::nullopt;
        return OutlookSubjectFieldEvidence{.text = std::move(matches.front())};
    }

private:
    template <class Element>
    static std::optional<Element> composeScope(const Element& editor, const AXReading<Element>& reader) {
        Element ancestor = editor;
        for (int level = 0; level < scopeAncestorCount; ++level) {
            auto parent = reader.elementAttribute("AXParent", ancestor, structureReadTimeout);
            if (!parent) return std::nullopt;
            ancestor = std::move(*parent);
        }
        if (reader.stringAttribute("AXRole", ancestor, structureReadTimeout) != std::optional<std::string>("AXSplitGroup")) {
            return std::nullopt;
        }
        return ancestor;
    }

    template <class Element>
    static bool collectMatches(const Element& element, const AXReading<Element>& reader, int depth,
                               int& remainingNodeBudget, std::vector<std::string>& matches) {
        if (subjectSearch.tooDeep(depth) || remainingNodeBudget <= 0 || matches.size() >= 2) return false;
        --remainingNodeBudget;
        const auto role = reader.stringAttribute("AXRole", element, structureReadTimeout).value_or("");
        const auto identifier = reader.stringAttribute("AXIdentifier", element, structureReadTimeout).value_or("");
        if (role == "AXTextField" && identifier == "subjectTextField") {
            auto value = reader.stringAttributeResult("AXValue", element, valueReadTimeout).availableValue();
            if (!value) return false;
            matches.push_back(std::move(*value));
            return matches.size() == 1;
        }
        if (depth == subjectSearch.depthLimit) return true;
        const auto children = reader.childrenResult(element, structureReadTimeout);
        using Children = AXChildrenReadResult<Element>;
        if (children.template is<typename Children::Failure>()) return false;
        const auto* available = children.template as<typename Children::Available>();
        if (!available) return true;
        if (subjectSearch.tooWide(available->value.size())) return false;
        for (const auto& child : available->value) {
            if (!collectMatches(child, reader, depth + 1, remainingNodeBudget, matches)) return false;
        }
        return true;
    }
};

}  // namespace corvaline
