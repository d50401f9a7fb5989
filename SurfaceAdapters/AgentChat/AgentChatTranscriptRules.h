#pragma once

// The transcript rules the agent-chat transcript readers share: the DOM-class reader, the
// first-non-empty-attribute reader, the role sets, the text joiner and the message builder, and
// the walk's limits.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/Concurrency/UniqueFunction.h"
#include "SurfaceProductContracts/AgentChatSurfaceProductContract.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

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

    using Reader = AXReading<AXUIElement>;

    static constexpr float readTimeout = 0.1f;
    static constexpr int maxDepth = 70;
    static constexpr int visitBudget = 1800;
    static constexpr size_t maxChildren = 120;
    static constexpr int maxAncestors = 70;

    enum class Speaker { user,
                         assistant };

    // A piece of a turn's text, or a boundary between pieces: a block boundary asks for a line
    // break before the next text, a leaf boundary for a space.
    struct TextEntry {
        enum class Kind { text,
                          blockBoundary,
                          leafBoundary };
        Kind kind = Kind::text;
        std::string text{};
        static TextEntry textPiece(std::string text);
        static TextEntry blockBoundary();
        static TextEntry leafBoundary();
    };

    // The list "AXDOMClassList" unchanged; else that attribute as one text split at white space,
    // ",", "[" and "]"; else no classes.
    static std::vector<std::string> domClasses(const AXUIElement& element, const Reader& reader);

    static bool hasClass(const std::vector<std::string>& classes, std::string_view name);

    // The first of the attributes whose text reads and is not empty, as read (not trimmed). Over
    // any element type: the Codex thread reader also reads through a reader of its own elements.
    template <class Element>
    static std::optional<std::string> firstStringAttribute(std::initializer_list<std::string_view> attributes,
                                                           const Element& element, const AXReading<Element>& reader) {
        for (const auto attribute : attributes) {
            auto value = reader.stringAttribute(attribute, element, readTimeout);
            if (value && !value->empty()) return value;
        }
        return std::nullopt;
    }

    static std::optional<std::string> firstStringAttribute(const AXUIElement& element, const Reader& reader);

    using Collect = FunctionRef<bool(const AXUIElement&)>;

    // Each element's text in turn (by `collect`), a leaf boundary after every one but the last
    // that added anything.
    static bool collectEach(const std::vector<AXUIElement>& elements, std::vector<TextEntry>& entries,
                            const Collect& collect);

    // The text of an element's children by its role: a heading on a line of its own, each item of
    // a list on a line starting with "- ", anything else piece by piece.
    static bool collectChildrenText(std::string_view role, const std::vector<AXUIElement>& children,
                                    std::vector<TextEntry>& entries, const Collect& collect);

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

    // Where the transcript read starts, or why there is none.
    struct TranscriptRootResolution {
        std::optional<AXUIElement> found{};
        SurfaceContextUnavailableReason unavailable = SurfaceContextUnavailableReason::sourceMissing;
    };

    // The composer's ancestor of the highest rank above 0, walking up from the composer to `root`
    // through at most `maxAncestors` parents. The supplied root ends the walk: taken at once when it
    // outranks what came before, else the best below it unless two different elements share that
    // rank (an unsupported structure); nothing ranked is a missing source, a lost parent a failed read.
    static TranscriptRootResolution transcriptRootResolution(
        const AXUIElement& root, const AXUIElement& composer, const Reader& reader,
        FunctionRef<int(const AXUIElement& element, bool isSuppliedRoot)> rank);
};

}  // namespace corvaline
