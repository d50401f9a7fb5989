#include "Apps/Gmail/Extraction/GmailComposeStructureExtractor.h"

#include "Apps/Gmail/Extraction/GmailAXTextEquivalence.h"
#include "Apps/Gmail/Extraction/GmailScopedStructureSearch.h"

#include <utility>
#include <variant>

namespace corvaline {

using Extractor = GmailComposeStructureExtractor;

namespace {

using Reader = Extractor::Reader;
using Children = AXChildrenReadResult<AXUIElement>;

enum class NodeOutcome { unsupported,
                         failure,
                         nodeBudgetExceeded };

struct NodeRead {
    std::string role{};
    std::string text{};
    std::vector<Extractor::ChromeAuthoredTextLeaf> terminalTextLeaves{};
    bool isEmptyGroup = false;
};

using NodeAttempt = std::variant<NodeRead, NodeOutcome>;

NodeAttempt readNode(const AXUIElement& element, const std::set<std::string>& domClasses, bool isDirectChild,
                     int depth, int64_t& budget, const Reader& reader) {
    if (depth > Extractor::authoredMaximumDepth) return NodeOutcome::unsupported;
    if (budget < 1) return NodeOutcome::nodeBudgetExceeded;
    --budget;
    const std::string role = reader.stringAttribute("AXRole", element, Extractor::readTimeout).value_or("");
    if (role == "AXStaticText") {
        const auto value = reader.stringAttributeResult("AXValue", element, Extractor::readTimeout).availableValue();
        if (!value) return NodeOutcome::failure;
        return NodeRead{.role = role, .text = *value, .terminalTextLeaves = {{element, role, *value}}};
    }
    if (role == "AXImage") {
        const auto description = reader.stringAttribute("AXDescription", element, Extractor::readTimeout);
        if (!description || description->empty()) return NodeOutcome::unsupported;
        return NodeRead{.role = role, .text = *description};
    }
    if (role != "AXGroup" && role != "AXLink") return NodeOutcome::unsupported;
    std::vector<std::string> labels{};
    for (const auto attribute : {"AXValue", "AXTitle", "AXDescription"}) {
        auto label = reader.stringAttribute(attribute, element, Extractor::readTimeout);
        if (label && !label->empty()) labels.push_back(std::move(*label));
    }
    const auto children = reader.childrenResult(element, Extractor::readTimeout);
    if (children.is<Children::Failure>()) return NodeOutcome::failure;
    const auto* available = children.as<Children::Available>();
    if (available && !available->value.empty()) {
        NodeRead node{.role = role};
        for (const auto& child : available->value) {
            auto attempt = readNode(child, {}, false, depth + 1, budget, reader);
            if (const auto* failed = std::get_if<NodeOutcome>(&attempt)) return *failed;
            auto& read = std::get<NodeRead>(attempt);
            node.text += read.text;
            for (auto& leaf : read.terminalTextLeaves) node.terminalTextLeaves.push_back(std::move(leaf));
        }
        return node;
    }
    if (role == "AXGroup" && isDirectChild) {
        // An empty paragraph: Gmail marks the line it keeps for the caret with "jKzJCd".
        if (!labels.empty()) return NodeOutcome::unsupported;
        return NodeRead{.role = role, .text = domClasses.count("jKzJCd") ? "" : "\n", .isEmptyGroup = true};
    }
    if (labels.empty()) return NodeOutcome::unsupported;
    NodeRead node{.role = role, .text = labels.front()};
    if (role == "AXLink") node.terminalTextLeaves.push_back({element, role, labels.front()});
    return node;
}

// The direct children's own texts, when every child is static text or a described image.
std::optional<std::string> simpleDirectText(const Extractor::ChromeDirectChildrenRead& direct, const Reader& reader) {
    std::string text{};
    for (const auto& entry : direct.evidence) {
        const auto role = reader.stringAttribute("AXRole", entry.element, Extractor::readTimeout);
        if (role == std::optional<std::string>("AXStaticText")) {
            const auto value = reader.stringAttribute("AXValue", entry.element, Extractor::readTimeout);
            if (!value) return std::nullopt;
            text += *value;
        } else if (role == std::optional<std::string>("AXImage")) {
            const auto description = reader.stringAttribute("AXDescription", entry.element, Extractor::readTimeout);
            if (!description || description->empty()) return std::nullopt;
            text += *description;
        } else {
            return std::nullopt;
        }
    }
    return text;
}

}  // namespace

Extractor::ChromeDirectChildrenRead Extractor::chromeDirectChildren(const AXUIElement& body, const Reader& reader) {
    const auto children = reader.childrenResult(body, readTimeout);
    if (children.is<Children::NoValue>()) return {.availability = ReadAvailability::noValue};
    const auto* available = children.as<Children::Available>();
    if (!available) return {.availability = ReadAvailability::failure};
    ChromeDirectChildrenRead read{.availability = ReadAvailability::available,
                                  .totalChildCount = static_cast<int64_t>(available->value.size())};
    bool boundary = false;
    for (const auto& child : available->value) {
        if (read.evidence.size() == directChildLimit) break;
        read.evidence.push_back({.element = child, .domClasses = GmailScopedStructureSearch::domClasses(child, reader)});
        if (read.evidence.back().isQuotedBoundary()) {
            boundary = true;
            break;
        }
    }
    read.hitEvidenceLimit = !boundary && read.evidence.size() == directChildLimit &&
                            available->value.size() > directChildLimit;
    return read;
}

Extractor::ChromeAuthoredStructureRead Extractor::chromeAuthoredStructure(const ChromeDirectChildrenRead& direct,
                                                                          const Reader& reader) {
    using Structure = ChromeAuthoredStructureRead;
    if (direct.availability != ReadAvailability::available || direct.hitEvidenceLimit) {
        return Structure{.availability = direct.hitEvidenceLimit ? AuthoredAvailability::capacityExceeded
                                                                 : AuthoredAvailability::unavailable};
    }
    size_t authoredCount = direct.evidence.size();
    bool boundary = false;
    for (size_t index = 0; index < direct.evidence.size(); ++index) {
        if (direct.evidence[index].isQuotedBoundary()) {
            authoredCount = index;
            boundary = true;
            break;
        }
    }
    if (!boundary && direct.totalChildCount != static_cast<int64_t>(direct.evidence.size())) {
        return Structure{.availability = AuthoredAvailability::unavailable};
    }
    int64_t budget = authoredNodeBudget;
    Structure read{.availability = AuthoredAvailability::available, .authoredText = std::string()};
    for (size_t index = 0; index < authoredCount; ++index) {
        const auto& child = direct.evidence[index];
        const auto attempt = readNode(child.element, child.domClasses, true, 0, budget, reader);
        if (const auto* failed = std::get_if<NodeOutcome>(&attempt)) {
            const int64_t visited = authoredNodeBudget - budget;
            switch (*failed) {
                case NodeOutcome::unsupported:
                    return Structure{.availability = AuthoredAvailability::unsupported, .visitedNodeCount = visited};
                case NodeOutcome::failure:
                    return Structure{.availability = AuthoredAvailability::unavailable, .visitedNodeCount = visited};
                case NodeOutcome::nodeBudgetExceeded:
                    return Structure{.availability = AuthoredAvailability::capacityExceeded,
                                     .visitedNodeCount = authoredNodeBudget};
            }
        }
        const auto& node = std::get<NodeRead>(attempt);
        *read.authoredText += node.text;
        if (!node.isEmptyGroup && node.role == "AXGroup" && index + 1 < authoredCount) *read.authoredText += "\n";
        read.directNodeEvidence.push_back({.terminalTextLeaves = node.terminalTextLeaves, .isQuotedBoundary = false});
    }
    if (boundary) read.directNodeEvidence.push_back({.terminalTextLeaves = {}, .isQuotedBoundary = true});
    read.visitedNodeCount = authoredNodeBudget - budget;
    return read;
}

Extractor::Read Extractor::read(const AXUIElement& body, GmailBrowserKind browserKind,
                                const GmailTextRange& selectedRange, const std::string& userDraft,
                                const std::string& rawPostCaretContext,
                                const std::optional<ChromeDirectChildrenRead>& chromeDirectChildren,
                                std::optional<ChromeAuthoredStructureRead>& authoredStructure, const Reader& reader) {
    Read result;
    const bool caretAtStart = selectedRange.location == 0 && selectedRange.length == 0;
    if (browserKind == GmailBrowserKind::safari) {
        const auto children = reader.children(body, readTimeout);
        if (!children) return result;
        result.isStructurallyEmpty =
            caretAtStart && children->size() == 1 &&
            reader.stringAttribute("AXRole", children->front(), readTimeout) == std::optional<std::string>("AXList") &&
            GmailScopedStructureSearch::hasClass("ahx", children->front(), reader);
        return result;
    }
    if (!chromeDirectChildren) return result;
    const auto& direct = *chromeDirectChildren;
    const bool draftEmpty = GmailAXTextEquivalence::normalizedForStructuralComparison(userDraft).empty();
    if (direct.availability == ReadAvailability::noValue) {
        result.isStructurallyEmpty = caretAtStart && draftEmpty;
        return result;
    }
    if (direct.availability == ReadAvailability::failure) return result;
    result.isStructurallyEmpty = caretAtStart && direct.totalChildCount == 0 && draftEmpty;

    bool boundary = false;
    for (const auto& entry : direct.evidence) boundary = boundary || entry.isQuotedBoundary();
    std::optional<std::string> comparison{};
    bool useAuthored = true;
    if (boundary) {
        result.hasQuotedBoundary = true;
    } else {
        if (direct.hitEvidenceLimit || direct.totalChildCount != static_cast<int64_t>(direct.evidence.size())) {
            return result;
        }
        if (GmailAXTextEquivalence::isTrailingAXWhitespaceOnly(rawPostCaretContext)) {
            comparison = simpleDirectText(direct, reader);
            useAuthored = !comparison.has_value();
        }
    }
    if (useAuthored) {
        if (!authoredStructure) authoredStructure = chromeAuthoredStructure(direct, reader);
        if (authoredStructure->availability == AuthoredAvailability::available) {
            comparison = authoredStructure->authoredText;
        }
    }
    result.draftMatchesAuthoredText =
        selectedRange.length == 0 && comparison &&
        GmailAXTextEquivalence::normalizedForStructuralComparison(*comparison) ==
            GmailAXTextEquivalence::normalizedForStructuralComparison(userDraft);
    return result;
}

}  // namespace corvaline
