#pragma once

// What the compose body's structure proves at the caret: an empty body, a quoted reply below
// the user's text ("gmail_attr"), and in Chrome whether the draft is exactly the text the user
// authored above the quote. Bounded: 80 direct children, an authored walk of 80 nodes and 4
// levels below a direct child.

#include "Accessibility/AXReading.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailAXTextEquivalence.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailBrowserURLExtractor.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailComposeBodySplitter.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailScopedStructureSearch.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace corvaline {

class GmailComposeStructureExtractor final {
public:
    GmailComposeStructureExtractor() = delete;

    static constexpr float readTimeout = 0.02f;
    static constexpr size_t directChildLimit = 80;
    static constexpr int64_t authoredNodeBudget = 80;
    static constexpr int authoredMaximumDepth = 4;

    enum class ReadAvailability { available, noValue, failure };
    enum class AuthoredAvailability { available, unsupported, unavailable, capacityExceeded };

    template <class Element>
    struct ChromeDirectChildEvidence {
        Element element;
        std::set<std::string> domClasses{};
        bool isQuotedBoundary() const { return domClasses.count("gmail_attr") != 0; }
    };

    template <class Element>
    struct ChromeDirectChildrenRead {
        ReadAvailability availability = ReadAvailability::failure;
        std::vector<ChromeDirectChildEvidence<Element>> evidence{};
        std::optional<int64_t> totalChildCount{};
        bool hitEvidenceLimit = false;
    };

    template <class Element>
    struct ChromeAuthoredTextLeaf {
        Element element;
        std::string role{};
        std::string text{};
    };

    template <class Element>
    struct ChromeAuthoredDirectNodeEvidence {
        std::vector<ChromeAuthoredTextLeaf<Element>> terminalTextLeaves{};
        bool isQuotedBoundary = false;
    };

    template <class Element>
    struct ChromeAuthoredStructureRead {
        AuthoredAvailability availability = AuthoredAvailability::unavailable;
        std::optional<std::string> authoredText{};
        std::vector<ChromeAuthoredDirectNodeEvidence<Element>> directNodeEvidence{};
        int64_t visitedNodeCount = 0;
    };

    struct Read {
        bool isStructurallyEmpty = false;
        bool hasQuotedBoundary = false;
        bool draftMatchesAuthoredText = false;
        bool operator==(const Read&) const = default;
    };

    template <class Element>
    static ChromeDirectChildrenRead<Element> chromeDirectChildren(const Element& body, const AXReading<Element>& reader) {
        const auto children = reader.childrenResult(body, readTimeout);
        if (children.template is<typename AXChildrenReadResult<Element>::NoValue>()) {
            return {.availability = ReadAvailability::noValue};
        }
        const auto* available = children.template as<typename AXChildrenReadResult<Element>::Available>();
        if (!available) return {.availability = ReadAvailability::failure};
        ChromeDirectChildrenRead<Element> read{.availability = ReadAvailability::available,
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

    template <class Element>
    static ChromeAuthoredStructureRead<Element> chromeAuthoredStructure(const ChromeDirectChildrenRead<Element>& direct,
                                                                        const AXReading<Element>& reader) {
        using Structure = ChromeAuthoredStructureRead<Element>;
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
            const auto& node = std::get<NodeRead<Element>>(attempt);
            *read.authoredText += node.text;
            if (!node.isEmptyGroup && node.role == "AXGroup" && index + 1 < authoredCount) *read.authoredText += "\n";
            read.directNodeEvidence.push_back({.terminalTextLeaves = node.terminalTextLeaves, .isQuotedBoundary = false});
        }
        if (boundary) read.directNodeEvidence.push_back({.terminalTextLeaves = {}, .isQuotedBoundary = true});
        read.visitedNodeCount = authoredNodeBudget - budget;
        return read;
    }

    // `authoredStructure` is the caller's slot, filled here when this read computes it first.
    template <class Element>
    static Read read(const Element& body, GmailBrowserKind browserKind, const GmailTextRange& selectedRange,
                     const std::string& userDraft, const std::string& rawPostCaretContext,
                     const std::optional<ChromeDirectChildrenRead<Element>>& chromeDirectChildren,
                     std::optional<ChromeAuthoredStructureRead<Element>>& authoredStructure,
                     const AXReading<Element>& reader) {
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

private:
    enum class NodeOutcome { unsupported, failure, nodeBudgetExceeded };

    template <class Element>
    struct NodeRead {
        std::string role{};
        std::string text{};
        std::vector<ChromeAuthoredTextLeaf<Element>> terminalTextLeaves{};
        bool isEmptyGroup = false;
    };

    template <class Element>
    using NodeAttempt = std::variant<NodeRead<Element>, NodeOutcome>;

    template <class Element>
    static NodeAttempt<Element> readNode(const Element& element, const std::set<std::string>& domClasses,
                                         bool isDirectChild, int depth, int64_t& budget,
                                         const AXReading<Element>& reader) {
        if (depth > authoredMaximumDepth) return NodeOutcome::unsupported;
        if (budget < 1) return NodeOutcome::nodeBudgetExceeded;
        --budget;
        const std::string role = reader.stringAttribute("AXRole", element, readTimeout).value_or("");
        if (role == "AXStaticText") {
            const auto value = reader.stringAttributeResult("AXValue", element, readTimeout).availableValue();
            if (!value) return NodeOutcome::failure;
            return NodeRead<Element>{.role = role, .text = *value, .terminalTextLeaves = {{element, role, *value}}};
        }
        if (role == "AXImage") {
            const auto description = reader.stringAttribute("AXDescription", element, readTimeout);
            if (!description || description->empty()) return NodeOutcome::unsupported;
            return NodeRead<Element>{.role = role, .text = *description};
        }
        if (role != "AXGroup" && role != "AXLink") return NodeOutcome::unsupported;
        std::vector<std::string> labels{};
        for (const auto attribute : {"AXValue", "AXTitle", "AXDescription"}) {
            auto label = reader.stringAttribute(attribute, element, readTimeout);
            if (label && !label->empty()) labels.push_back(std::move(*label));
        }
        const auto children = reader.childrenResult(element, readTimeout);
        if (children.template is<typename AXChildrenReadResult<Element>::Failure>()) return NodeOutcome::failure;
        const auto* available = children.template as<typename AXChildrenReadResult<Element>::Available>();
        if (available && !available->value.empty()) {
            NodeRead<Element> node{.role = role};
            for (const auto& child : available->value) {
                auto attempt = readNode(child, {}, false, depth + 1, budget, reader);
                if (const auto* failed = std::get_if<NodeOutcome>(&attempt)) return *failed;
                auto& read = std::get<NodeRead<Element>>(attempt);
                node.text += read.text;
                for (auto& leaf : read.terminalTextLeaves) node.terminalTextLeaves.push_back(std::move(leaf));
            }
            return node;
        }
        if (role == "AXGroup" && isDirectChild) {
            // An empty paragraph: Gmail marks the line it keeps for the caret with "jKzJCd".
            if (!labels.empty()) return NodeOutcome::unsupported;
            return NodeRead<Element>{
                .role = role, .text = domClasses.count("jKzJCd") ? "" : "\n", .isEmptyGroup = true};
        }
        if (labels.empty()) return NodeOutcome::unsupported;
        NodeRead<Element> node{.role = role, .text = labels.front()};
        if (role == "AXLink") node.terminalTextLeaves.push_back({element, role, labels.front()});
        return node;
    }

    // The direct children's own texts, when every child is static text or a described image.
    template <class Element>
    static std::optional<std::string> simpleDirectText(const ChromeDirectChildrenRead<Element>& direct,
                                                       const AXReading<Element>& reader) {
        std::string text{};
        for (const auto& entry : direct.evidence) {
            const auto role = reader.stringAttribute("AXRole", entry.element, readTimeout);
            if (role == std::optional<std::string>("AXStaticText")) {
                const auto value = reader.stringAttribute("AXValue", entry.element, readTimeout);
                if (!value) return std::nullopt;
                text += *value;
            } else if (role == std::optional<std::string>("AXImage")) {
                const auto description = reader.stringAttribute("AXDescription", entry.element, readTimeout);
                if (!description || description->empty()) return std::nullopt;
                text += *description;
            } else {
                return std::nullopt;
            }
        }
        return text;
    }
};

}  // namespace corvaline
