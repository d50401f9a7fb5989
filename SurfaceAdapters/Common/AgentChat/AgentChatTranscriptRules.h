#pragma once

// The transcript rules the agent-chat transcript readers share: the DOM-class reader, the
// first-non-empty-attribute reader, the role sets, the text joiner and the message builder, and
// the walk's limits.

#include "Accessibility/AXReading.h"
#include "SurfaceAdapters/Common/Candidates/DOMClassText.h"
#include "SurfaceProductContracts/Common/AgentChatSurfaceProductContract.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvaline {

class AgentChatTranscriptRules {
public:
    AgentChatTranscriptRules() = delete;

    static constexpr float readTimeout = 0.1f;
    static constexpr int maxDepth = 70;
    static constexpr int visitBudget = 1800;
    static constexpr size_t maxChildren = 120;
    static constexpr int maxAncestors = 70;

    enum class Speaker { user, assistant };

    // A piece of a turn's text, or a boundary between pieces: a block boundary asks for a line
    // break before the next text, a leaf boundary for a space.
    struct TextEntry {
        enum class Kind { text, blockBoundary, leafBoundary };
        Kind kind = Kind::text;
        std::string text{};
        static TextEntry textPiece(std::string text) { return {Kind::text, std::move(text)}; }
        static TextEntry blockBoundary() { return {Kind::blockBoundary, {}}; }
        static TextEntry leafBoundary() { return {Kind::leafBoundary, {}}; }
    };

    // The list "AXDOMClassList" unchanged; else that attribute as one text split at white space,
    // ",", "[" and "]"; else no classes.
    template <class Element>
    static std::vector<std::string> domClasses(const Element& element, const AXReading<Element>& reader) {
        return DOMClassText::classList(element, reader, readTimeout,
                                              &DOMClassText::splitAtWhiteSpaceAndListPunctuation);
    }

    static bool hasClass(const std::vector<std::string>& classes, std::string_view name) {
        return std::find(classes.begin(), classes.end(), name) != classes.end();
    }

    // The first of the attributes whose text reads and is not empty, as read (not trimmed).
    template <class Element>
    static std::optional<std::string> firstStringAttribute(std::initializer_list<std::string_view> attributes,
                                                           const Element& element, const AXReading<Element>& reader) {
        for (const auto attribute : attributes) {
            auto value = reader.stringAttribute(attribute, element, readTimeout);
            if (value && !value->empty()) return value;
        }
        return std::nullopt;
    }

    template <class Element>
    static std::optional<std::string> firstStringAttribute(const Element& element, const AXReading<Element>& reader) {
        return firstStringAttribute({"AXValue", "AXTitle", "AXDescription"}, element, reader);
    }

    // Each element's text in turn (by `collect`), a leaf boundary after every one but the last
    // that added anything.
    template <class Element, class Collect>
    static bool collectEach(const std::vector<Element>& elements, std::vector<TextEntry>& entries, Collect&& collect) {
        for (size_t position = 0; position < elements.size(); ++position) {
            const size_t before = entries.size();
            if (!collect(elements[position])) return false;
            if (position + 1 < elements.size() && entries.size() > before) entries.push_back(TextEntry::leafBoundary());
        }
        return true;
    }

    // The text of an element's children by its role: a heading on a line of its own, each item of
    // a list on a line starting with "- ", anything else piece by piece.
    template <class Element, class Collect>
    static bool collectChildrenText(std::string_view role, const std::vector<Element>& children,
                                    std::vector<TextEntry>& entries, Collect&& collect) {
        if (role == "AXHeading") {
            entries.push_back(TextEntry::blockBoundary());
            if (!collectEach(children, entries, collect)) return false;
            entries.push_back(TextEntry::blockBoundary());
            return true;
        }
        if (role == "AXList") {
            for (const auto& child : children) {
                entries.push_back(TextEntry::blockBoundary());
                entries.push_back(TextEntry::textPiece("- "));
                if (!collect(child)) return false;
                entries.push_back(TextEntry::blockBoundary());
            }
            return true;
        }
        return collectEach(children, entries, collect);
    }

    static bool isInteractionOnlyRole(std::string_view role);
    static bool isKnownTranscriptLeafRole(std::string_view role);
    static std::string joinedText(const std::vector<TextEntry>& entries);
    static std::optional<AgentTranscriptMessageEvidence> transcriptMessage(Speaker speaker, std::string_view text);
    static AgentTranscriptMessageEvidence::Speaker evidenceSpeaker(Speaker speaker) {
        return speaker == Speaker::user ? AgentTranscriptMessageEvidence::Speaker::user
                                        : AgentTranscriptMessageEvidence::Speaker::agent;
    }
    // Whitespace runs collapsed to one space, lower-cased.
    static std::string normalizedSpeakerMarkerText(std::string_view text);
};

}  // namespace corvaline
