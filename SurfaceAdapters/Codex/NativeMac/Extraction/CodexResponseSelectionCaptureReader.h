#pragma once

// The reads behind a capture of a selection in a Codex reply: where the task view's web area
// is, and the reply around an element that owns one end of the selection. Every read is bounded
// and every failure is an absent result; an ambiguous answer is no answer. Texts are compared as
// the platform compares strings, by canonical equivalence.

#include "Accessibility/AXReading.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Codex/NativeMac/Extraction/CodexTranscriptExtractor.h"
#include "SurfaceProductContracts/Codex/CodexSurfaceProductContract.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvaline {

class CodexResponseSelectionCaptureReader final {
public:
    CodexResponseSelectionCaptureReader() = delete;

    static constexpr float readTimeout = 0.02f;
    static constexpr int maxAncestry = 24;
    static constexpr int64_t maxScanVisits = 3000;
    static constexpr int maxScanDepth = 23;
    static constexpr size_t maxScanChildren = 240;
    static constexpr int maxScopeLevels = 24;
    static constexpr int64_t scopeWindow = 240;
    static constexpr int64_t scopeWindowBeforeOwner = 160;

    // Whether a user turn is worth commenting on: a text that is not blank, or at least one
    // response annotation.
    static bool isValid(const CodexUserTurn& turn);

    // --- The task view's web area ---

    // From the application's focus, else from the focused window's focus.
    template <class Element>
    static std::optional<Element> focusedCodexWebArea(const Element& application, const Element& focusedWindow,
                                                      const AXReading<Element>& reader) {
        if (const auto focused = reader.elementAttribute("AXFocusedUIElement", application, readTimeout)) {
            if (auto found = codexWebAreaOnWindowAncestry(*focused, focusedWindow, reader)) return found;
        }
        const auto focused = reader.elementAttribute("AXFocusedUIElement", focusedWindow, readTimeout);
        if (!focused) return std::nullopt;
        return codexWebAreaOnWindowAncestry(*focused, focusedWindow, reader);
    }

    // The one Codex web area between `start` and the focused window; none when the walk never
    // meets the window or meets two web areas.
    template <class Element>
    static std::optional<Element> codexWebAreaOnWindowAncestry(const Element& start, const Element& focusedWindow,
                                                               const AXReading<Element>& reader) {
        std::optional<Element> current = start;
        std::optional<Element> found;
        for (int examined = 0; examined < maxAncestry && current; ++examined) {
            if (isCodexWebArea(*current, reader)) {
                if (found) return std::nullopt;
                found = current;
            }
            if (reader.elementsEqual(*current, focusedWindow)) return found;
            current = reader.elementAttribute("AXParent", *current, readTimeout);
        }
        return std::nullopt;
    }

    // A bounded depth-first scan of the focused window for exactly one Codex web area.
    template <class Element>
    static std::optional<Element> uniqueCodexWebArea(const Element& focusedWindow, const AXReading<Element>& reader) {
        std::vector<std::pair<Element, int>> stack{{focusedWindow, 0}};
        int64_t visited = 0;
        std::optional<Element> found;
        while (!stack.empty()) {
            auto [element, depth] = std::move(stack.back());
            stack.pop_back();
            if (visited >= maxScanVisits) return std::nullopt;
            ++visited;
            if (isCodexWebArea(element, reader)) {
                if (found) return std::nullopt;
                found = std::move(element);
                continue;
            }
            if (depth > maxScanDepth) continue;
            const auto read = reader.childrenResult(element, readTimeout);
            const auto* children = read.template as<typename AXChildrenReadResult<Element>::Available>();
            if (!children || children->value.size() > maxScanChildren) continue;
            for (auto child = children->value.rbegin(); child != children->value.rend(); ++child) {
                stack.emplace_back(*child, depth + 1);
            }
        }
        return found;
    }

    template <class Element>
    static bool isCodexWebArea(const Element& element, const AXReading<Element>& reader) {
        const auto role = reader.stringAttribute("AXRole", element, readTimeout);
        if (!role || !text::canonicallyEquivalent(*role, "AXWebArea")) return false;
        const auto title = reader.stringAttribute("AXTitle", element, readTimeout).value_or("");
        return text::canonicallyEquivalent(CodexTranscriptExtractor::normalizedText(title), "codex");
    }

    // --- The reply around a selection end ---

    enum class Speaker { user, agent };

    template <class Element>
    struct ResponseScope {
        Element container;
        // The window's children from the user heading through the end control.
        std::vector<Element> elements;
        Element agentHeading;
        Element endControl;
        // Positions within the children window that was read.
        int64_t ownerIndex = 0;
        int64_t endIndex = 0;
    };

    template <class Element>
    static std::optional<ResponseScope<Element>> responseScope(const Element& owner, const AXReading<Element>& reader) {
        Element current = owner;
        for (int level = 0; level < maxScopeLevels; ++level) {
            const auto parent = reader.elementAttribute("AXParent", current, readTimeout);
            if (!parent) return std::nullopt;
            const auto count = reader.childCount(*parent, readTimeout);
            const auto index = reader.childIndex(current, *parent, readTimeout);
            if (!count || !index || *index < 0 || *index >= *count) return std::nullopt;
            const auto window = scopeWindowRange(*index, *count);
            const auto children = reader.children(*parent, window, readTimeout);
            if (!children) return std::nullopt;
            const int64_t position = *index - window.lowerBound;
            if (position < 0 || position >= static_cast<int64_t>(children->size()) ||
                !reader.elementsEqual((*children)[static_cast<size_t>(position)], current)) {
                return std::nullopt;
            }
            const auto agent = nearestAgentHeadingIndex(position, *children, reader);
            const auto user = agent ? nearestUserHeadingIndex(*agent, *children, reader) : std::nullopt;
            const auto end = user ? responseEndIndex(position, *children, reader) : std::nullopt;
            if (agent && user && end) {
                const auto begin = children->begin();
                return ResponseScope<Element>{
                    .container = *parent,
                    .elements = std::vector<Element>(begin + *user, begin + *end + 1),
                    .agentHeading = (*children)[static_cast<size_t>(*agent)],
                    .endControl = (*children)[static_cast<size_t>(*end)],
                    .ownerIndex = position,
                    .endIndex = *end,
                };
            }
            current = *parent;
        }
        return std::nullopt;
    }

    // The children window read around a child at `index` of `count`: at most 240, normally 160
    // before it, shifted to stay inside the children.
    static AXIndexRange scopeWindowRange(int64_t index, int64_t count) {
        const int64_t upper = std::min(std::max(index - scopeWindowBeforeOwner, int64_t{0}) + scopeWindow, count);
        const int64_t lower = std::max(upper - scopeWindow, int64_t{0});
        return {.lowerBound = lower, .upperBound = upper};
    }

    template <class Element>
    static std::optional<Speaker> speakerHeading(const Element& element, const AXReading<Element>& reader) {
        const auto role = reader.stringAttribute("AXRole", element, readTimeout);
        if (!role || !text::canonicallyEquivalent(*role, "AXHeading")) return std::nullopt;
        const auto heading = firstNonEmptyString({"AXTitle", "AXValue", "AXDescription"}, element, reader);
        if (!heading) return std::nullopt;
        const auto normalized = CodexTranscriptExtractor::normalizedText(*heading);
        if (text::canonicallyEquivalent(normalized, "you said:")) return Speaker::user;
        if (text::canonicallyEquivalent(normalized, "chatgpt said:")) return Speaker::agent;
        return std::nullopt;
    }

    template <class Element>
    static std::optional<int64_t> nearestAgentHeadingIndex(int64_t position, const std::vector<Element>& children,
                                                           const AXReading<Element>& reader) {
        for (int64_t index = std::min(position, static_cast<int64_t>(children.size()) - 1); index >= 0; --index) {
            const auto speaker = speakerHeading(children[static_cast<size_t>(index)], reader);
            if (speaker == Speaker::agent) return index;
            if (speaker == Speaker::user) return std::nullopt;
        }
        return std::nullopt;
    }

    template <class Element>
    static std::optional<int64_t> nearestUserHeadingIndex(int64_t position, const std::vector<Element>& children,
                                                          const AXReading<Element>& reader) {
        if (position < 1) return std::nullopt;
        for (int64_t index = std::min(position, static_cast<int64_t>(children.size())) - 1; index >= 0; --index) {
            if (speakerHeading(children[static_cast<size_t>(index)], reader) == Speaker::user) return index;
        }
        return std::nullopt;
    }

    template <class Element>
    static std::optional<int64_t> responseEndIndex(int64_t position, const std::vector<Element>& children,
                                                   const AXReading<Element>& reader) {
        static constexpr std::array<std::string_view, 3> endControlRoles{"AXButton", "AXCheckBox", "AXPopUpButton"};
        for (int64_t index = std::max(position, int64_t{0}); index < static_cast<int64_t>(children.size()); ++index) {
            const auto& child = children[static_cast<size_t>(index)];
            const auto role = reader.stringAttribute("AXRole", child, readTimeout);
            const bool controlRole = role && std::any_of(endControlRoles.begin(), endControlRoles.end(),
                                                         [&](std::string_view wanted) {
                                                             return text::canonicallyEquivalent(*role, wanted);
                                                         });
            if (controlRole) {
                if (const auto label = firstNonEmptyString({"AXDescription", "AXTitle", "AXValue"}, child, reader)) {
                    const auto normalized = CodexTranscriptExtractor::normalizedText(*label);
                    for (const auto end : CodexTranscriptPageIdentifiers::agentEndControlLabels) {
                        if (text::canonicallyEquivalent(normalized, end)) return index;
                    }
                }
            }
            if (index > position && speakerHeading(child, reader) == Speaker::user) return std::nullopt;
        }
        return std::nullopt;
    }

    template <class Element>
    static std::optional<std::string> firstNonEmptyString(std::initializer_list<std::string_view> attributes,
                                                          const Element& element, const AXReading<Element>& reader) {
        for (const auto attribute : attributes) {
            const auto value = reader.stringAttributeResult(attribute, element, readTimeout).availableValue();
            if (!value) continue;
            const auto trimmed = text::trimmingWhiteSpaceAndNewlines(*value);
            if (!trimmed.empty()) return std::string(trimmed);
        }
        return std::nullopt;
    }
};

}  // namespace corvaline
