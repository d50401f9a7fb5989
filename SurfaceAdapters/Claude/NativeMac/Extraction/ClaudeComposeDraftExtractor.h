#pragma once

// The user's draft from the Claude composer's "AXValue". An empty composer reports a lone line
// feed (or one static text and a line feed) and shows a single empty-editor paragraph holding
// the editor's trailing break; that decoration is recognised from the composer's children and
// gives the empty draft. Every other value is the draft as read.

#include "Accessibility/AXReading.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Common/Candidates/DOMClassText.h"
#include "SurfaceAdapters/Claude/NativeMac/Extraction/ClaudeFocusedEditableFinder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

// A selection in UTF-16 offsets of the composer's text.
struct ClaudeTextRange {
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const ClaudeTextRange&) const = default;
};

// The case names are the raw values.
enum class ClaudeComposeDraftRepresentation { exactAXValue, emptyEditorDecoration };
std::string_view name(ClaudeComposeDraftRepresentation representation);
std::optional<ClaudeComposeDraftRepresentation> claudeComposeDraftRepresentation(std::string_view rawValue);

struct ClaudeComposeDraftRead {
    std::string draft;
    ClaudeComposeDraftRepresentation representation = ClaudeComposeDraftRepresentation::exactAXValue;
    bool operator==(const ClaudeComposeDraftRead&) const = default;
};

class ClaudeComposeDraftExtractor final {
public:
    ClaudeComposeDraftExtractor() = delete;

    static constexpr float readTimeout = 0.1f;

    template <class Element>
    static std::optional<ClaudeComposeDraftRead> read(
        const std::string& rawDraft, const ClaudeTextRange& selectedRange,
        const ClaudeFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
        const AXReading<Element>& reader) {
        using Representation = ClaudeComposeDraftRepresentation;
        if (rawDraft.empty()) return ClaudeComposeDraftRead{"", Representation::exactAXValue};
        // Typing anywhere but at the very start costs no decoration read.
        if (selectedRange.location != 0 || selectedRange.length != 0) {
            return ClaudeComposeDraftRead{rawDraft, Representation::exactAXValue};
        }
        const auto decoration = emptyEditorDecoration(candidate.element, reader);
        switch (decoration.kind) {
        case Decoration::Kind::unreadable: return std::nullopt;
        case Decoration::Kind::notDecorated: return ClaudeComposeDraftRead{rawDraft, Representation::exactAXValue};
        case Decoration::Kind::decoratedEmpty:
            if (rawDraft == "\n") return ClaudeComposeDraftRead{"", Representation::emptyEditorDecoration};
            return std::nullopt;
        case Decoration::Kind::decoratedText:
            if (rawDraft == decoration.text + "\n") return ClaudeComposeDraftRead{"", Representation::emptyEditorDecoration};
            return std::nullopt;
        }
        return std::nullopt;
    }

    // Every entry split at white space, case unchanged; none when the attribute reads neither as
    // a list nor as a text.
    template <class Element>
    static std::optional<std::vector<std::string>> normalizedDOMClasses(const Element& element,
                                                                        const AXReading<Element>& reader) {
        std::vector<std::string> classes;
        if (const auto list = reader.stringListAttribute("AXDOMClassList", element, readTimeout)) {
            for (const auto& entry : *list) {
                for (auto& piece : DOMClassText::splitAtWhiteSpace(entry)) classes.push_back(std::move(piece));
            }
            return classes;
        }
        const auto single = reader.stringAttribute("AXDOMClassList", element, readTimeout);
        if (!single) return std::nullopt;
        return DOMClassText::splitAtWhiteSpace(*single);
    }

    // The editor writes its trailing break's class in mixed case ("ProseMirror-trailingBreak"):
    // it is recognised in any case.
    static bool isTrailingBreakClass(std::string_view name) {
        return text::lowercased(name) == "prosemirror-trailingbreak";
    }

private:
    struct Decoration {
        enum class Kind { notDecorated, decoratedEmpty, decoratedText, unreadable };
        Kind kind = Kind::notDecorated;
        std::string text{};
    };

    struct StaticTextShape {
        enum class Kind { none, multiple, unreadable, text };
        Kind kind = Kind::none;
        std::string text{};
    };

    static bool has(const std::vector<std::string>& classes, std::string_view name) {
        return std::find(classes.begin(), classes.end(), name) != classes.end();
    }

    static bool isEmptyEditorParagraph(const std::vector<std::string>& classes) {
        return has(classes, "is-empty") && has(classes, "is-editor-empty") &&
               std::any_of(classes.begin(), classes.end(), [](const std::string& name) {
                   return name.find("content-[attr(data-placeholder)]") != std::string::npos;
               });
    }

    template <class Element>
    static Decoration emptyEditorDecoration(const Element& composer, const AXReading<Element>& reader) {
        using Kind = Decoration::Kind;
        const auto children = reader.childrenResult(composer, readTimeout).availableValue();
        if (!children) return {Kind::unreadable};
        bool someClassesUnreadable = false;
        size_t decorated = 0;
        for (const auto& child : *children) {
            const auto classes = normalizedDOMClasses(child, reader);
            if (!classes) {
                someClassesUnreadable = true;
            } else if (isEmptyEditorParagraph(*classes)) {
                ++decorated;
            }
        }
        if (decorated == 0) return {someClassesUnreadable ? Kind::unreadable : Kind::notDecorated};
        if (children->size() != 1 || decorated != 1) return {Kind::unreadable};

        const auto parts = reader.childrenResult(children->front(), readTimeout).availableValue();
        if (!parts) return {Kind::unreadable};
        std::vector<Element> breaks;
        std::vector<Element> rest;
        for (const auto& part : *parts) {
            const auto classes = normalizedDOMClasses(part, reader);
            if (!classes) return {Kind::unreadable};
            const bool isBreak = std::any_of(classes->begin(), classes->end(),
                                             [](const std::string& name) { return isTrailingBreakClass(name); });
            (isBreak ? breaks : rest).push_back(part);
        }
        if (breaks.size() != 1 || staticTextShape(breaks.front(), reader, 2).kind != StaticTextShape::Kind::none) {
            return {Kind::unreadable};
        }
        if (rest.empty()) return {Kind::decoratedEmpty};
        if (rest.size() == 1) {
            auto shape = staticTextShape(rest.front(), reader, 2);
            if (shape.kind == StaticTextShape::Kind::text && !shape.text.empty()) {
                return {Kind::decoratedText, std::move(shape.text)};
            }
        }
        return {Kind::unreadable};
    }

    template <class Element>
    static StaticTextShape staticTextShape(const Element& element, const AXReading<Element>& reader,
                                           int remainingDepth) {
        using Kind = StaticTextShape::Kind;
        if (reader.stringAttribute("AXRole", element, readTimeout) == std::optional<std::string>("AXStaticText")) {
            auto value = reader.stringAttribute("AXValue", element, readTimeout);
            if (!value) return {Kind::unreadable};
            return {Kind::text, std::move(*value)};
        }
        if (remainingDepth < 1) return {Kind::unreadable};
        const auto read = reader.childrenResult(element, readTimeout);
        if (read.template is<typename AXChildrenReadResult<Element>::NoValue>()) return {Kind::none};
        const auto children = read.availableValue();
        if (!children) return {Kind::unreadable};
        std::optional<std::string> found;
        for (const auto& child : *children) {
            auto shape = staticTextShape(child, reader, remainingDepth - 1);
            if (shape.kind == Kind::none) continue;
            if (shape.kind != Kind::text) return shape;
            if (found) return {Kind::multiple};
            found = std::move(shape.text);
        }
        if (!found) return {Kind::none};
        return {Kind::text, std::move(*found)};
    }
};

}  // namespace corvaline
