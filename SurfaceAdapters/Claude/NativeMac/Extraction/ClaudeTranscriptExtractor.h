#pragma once

// Reads the conversation around the Claude composer as completed turns in document order, and
// proves what it returns or says why it cannot. Each turn is recognised by a screen-reader-only
// heading among its children ("You said:", "Claude responded:"); reply content that no marker
// owns makes the whole read unsupported. The text rules are the ChatGPT reader's.

#include "Accessibility/AXReading.h"
#include "SurfaceAdapters/Common/AgentChat/AgentChatTranscriptRules.h"
#include "SurfaceProductContracts/Common/AgentChatSurfaceProductContract.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvaline {

struct ClaudeTranscriptRead {
    struct Messages {
        std::vector<AgentTranscriptMessageEvidence> messages;  // not empty
        bool operator==(const Messages&) const = default;
    };
    struct Empty {
        bool operator==(const Empty&) const = default;
    };
    struct Unavailable {
        SurfaceContextUnavailableReason reason;
        bool operator==(const Unavailable&) const = default;
    };
    std::variant<Messages, Empty, Unavailable> value;

    static ClaudeTranscriptRead messages(std::vector<AgentTranscriptMessageEvidence> messages) {
        return {Messages{std::move(messages)}};
    }
    static ClaudeTranscriptRead empty() { return {Empty{}}; }
    static ClaudeTranscriptRead unavailable(SurfaceContextUnavailableReason reason) { return {Unavailable{reason}}; }

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }
    bool operator==(const ClaudeTranscriptRead&) const = default;
};

class ClaudeTranscriptExtractor final {
public:
    ClaudeTranscriptExtractor() = delete;

    static constexpr float readTimeout = 0.1f;

    template <class Element>
    static ClaudeTranscriptRead read(const std::optional<Element>& root, const Element& composer,
                                     const AXReading<Element>& reader) {
        using Reason = SurfaceContextUnavailableReason;
        if (!root) return ClaudeTranscriptRead::unavailable(Reason::sourceMissing);
        const auto resolution = transcriptRootResolution(*root, composer, reader);
        switch (resolution.kind) {
        case RootKind::missing: return ClaudeTranscriptRead::unavailable(Reason::sourceMissing);
        case RootKind::ambiguous: return ClaudeTranscriptRead::unavailable(Reason::unsupportedStructure);
        case RootKind::readFailed: return ClaudeTranscriptRead::unavailable(Reason::readFailed);
        case RootKind::found: break;
        }
        TraversalState state;
        if (!collectOwnedTurns(*resolution.found, composer, reader, 0, state)) {
            return ClaudeTranscriptRead::unavailable(Reason::readFailed);
        }
        if (state.hasUnownedResponseContent || state.hasUnsupportedTurnStructure) {
            return ClaudeTranscriptRead::unavailable(Reason::unsupportedStructure);
        }
        if (state.messages.empty()) return ClaudeTranscriptRead::empty();
        return ClaudeTranscriptRead::messages(std::move(state.messages));
    }

    static std::optional<AgentChatTranscriptRules::Speaker> semanticSpeakerMarker(std::string_view text);

private:
    using Shared = AgentChatTranscriptRules;
    using Speaker = Shared::Speaker;
    using TextEntry = Shared::TextEntry;

    enum class RootKind { found, missing, ambiguous, readFailed };

    template <class Element>
    struct TranscriptRootResolution {
        RootKind kind = RootKind::missing;
        std::optional<Element> found{};
    };

    struct TraversalState {
        std::vector<AgentTranscriptMessageEvidence> messages{};
        int visitedNodeCount = 0;
        bool hasUnownedResponseContent = false;
        bool hasUnsupportedTurnStructure = false;
    };

    struct SpeakerMarkerResolution {
        std::optional<Speaker> speaker{};
        bool readFailed = false;
    };

    template <class Element>
    static std::string string(std::string_view attribute, const Element& element, const AXReading<Element>& reader) {
        return reader.stringAttribute(attribute, element, readTimeout).value_or("");
    }

    template <class Element>
    static TranscriptRootResolution<Element> transcriptRootResolution(const Element& root, const Element& composer,
                                                                      const AXReading<Element>& reader) {
        std::optional<Element> current = composer;
        std::optional<Element> best;
        int bestPriority = 0;
        bool tie = false;
        for (int examined = 0; examined < 71; ++examined) {
            const bool isRoot = reader.elementsEqual(*current, root);
            const int priority = transcriptRootPriority(*current, string("AXRole", *current, reader), reader);
            if (priority > bestPriority) {
                best = current;
                bestPriority = priority;
                tie = false;
                if (isRoot) return {RootKind::found, best};
            } else if (priority > 0 && priority == bestPriority && !reader.elementsEqual(*best, *current)) {
                tie = true;
            }
            if (isRoot) {
                if (tie) return {RootKind::ambiguous};
                if (best) return {RootKind::found, best};
                return {RootKind::missing};
            }
            current = reader.elementAttribute("AXParent", *current, readTimeout);
            if (!current) break;
        }
        return {RootKind::readFailed};
    }

    template <class Element>
    static int transcriptRootPriority(const Element& element, std::string_view role, const AXReading<Element>& reader) {
        const auto subrole = string("AXSubrole", element, reader);
        if (string("AXDOMIdentifier", element, reader) == "dframe-main") return 4;
        if (role == "AXGroup" && subrole == "AXLandmarkMain") return 3;
        if (role == "AXList" && (subrole == "AXCollectionList" || subrole == "AXSectionList")) return 2;
        if (Shared::hasClass(Shared::domClasses(element, reader), "chat-ui-core")) return 1;
        return 0;
    }

    template <class Element>
    static bool shouldSkipTranscriptSubtree(const Element& element, std::string_view role,
                                            const AXReading<Element>& reader) {
        if (Shared::isInteractionOnlyRole(role)) return true;
        if (Shared::hasClass(Shared::domClasses(element, reader), "sr-only")) return true;
        return role == "AXTextArea" && reader.isAttributeSettable("AXValue", element, readTimeout) == true;
    }

    template <class Element>
    static bool isTurnContentContainer(const Element& element, const AXReading<Element>& reader) {
        return Shared::hasClass(Shared::domClasses(element, reader), "font-claude-response");
    }

    static bool exhausted(int depth, TraversalState& state) {
        if (depth > 70 || state.visitedNodeCount > 1799) return true;
        ++state.visitedNodeCount;
        return false;
    }

    template <class Element>
    static SpeakerMarkerResolution speakerMarker(const Element& element, std::string_view role,
                                                 const AXReading<Element>& reader) {
        if (role != "AXHeading" || !Shared::hasClass(Shared::domClasses(element, reader), "sr-only")) return {};
        if (const auto text = Shared::firstStringAttribute(element, reader)) {
            if (const auto speaker = semanticSpeakerMarker(*text)) return {.speaker = speaker};
        }
        const auto read = reader.childrenResult(element, readTimeout);
        if (read.template is<typename AXChildrenReadResult<Element>::NoValue>()) return {};
        const auto children = read.availableValue();
        if (!children || children->size() > Shared::maxChildren) return {.readFailed = true};
        for (const auto& child : *children) {
            if (const auto text = Shared::firstStringAttribute(child, reader)) {
                if (const auto speaker = semanticSpeakerMarker(*text)) return {.speaker = speaker};
            }
        }
        return {};
    }

    // Reads an element's children for a walk: none on a failure or more than 120 of them; a leaf
    // answers `leaf`.
    template <class Element>
    static std::optional<std::vector<Element>> walkChildren(const Element& element, const AXReading<Element>& reader,
                                                            bool& leaf) {
        const auto read = reader.childrenResult(element, readTimeout);
        leaf = read.template is<typename AXChildrenReadResult<Element>::NoValue>();
        auto children = read.availableValue();
        if (!children || children->size() > Shared::maxChildren) return std::nullopt;
        return children;
    }

    template <class Element>
    static bool collectOwnedTurns(const Element& element, const Element& composer, const AXReading<Element>& reader,
                                  int depth, TraversalState& state) {
        if (exhausted(depth, state)) return false;
        if (reader.elementsEqual(element, composer)) return true;
        const auto role = string("AXRole", element, reader);
        if (shouldSkipTranscriptSubtree(element, role, reader)) return true;
        bool leaf = false;
        const auto children = walkChildren(element, reader, leaf);
        if (!children) return leaf && Shared::isKnownTranscriptLeafRole(role);

        std::optional<std::pair<Speaker, Element>> owner;
        for (const auto& child : *children) {
            const auto marker = speakerMarker(child, string("AXRole", child, reader), reader);
            if (marker.readFailed) return false;
            if (!marker.speaker) continue;
            if (owner) {
                state.hasUnsupportedTurnStructure = true;
                return true;
            }
            owner.emplace(*marker.speaker, child);
        }
        if (!owner) {
            if (isTurnContentContainer(element, reader)) {
                state.hasUnownedResponseContent = true;
                return true;
            }
            for (const auto& child : *children) {
                if (!collectOwnedTurns(child, composer, reader, depth + 1, state)) return false;
            }
            return true;
        }
        std::vector<Element> content;
        for (const auto& child : *children) {
            if (!reader.elementsEqual(child, owner->second)) content.push_back(child);
        }
        std::vector<TextEntry> entries;
        if (!collectOwnedTextOfEach(content, composer, reader, depth + 1, state, entries)) return false;
        if (state.hasUnsupportedTurnStructure) return true;
        if (auto message = Shared::transcriptMessage(owner->first, Shared::joinedText(entries))) {
            state.messages.push_back(std::move(*message));
        }
        return true;
    }

    template <class Element>
    static bool collectOwnedTextOfEach(const std::vector<Element>& elements, const Element& composer,
                                       const AXReading<Element>& reader, int depth, TraversalState& state,
                                       std::vector<TextEntry>& entries) {
        return Shared::collectEach(elements, entries, [&](const Element& element) {
            return collectOwnedText(element, composer, reader, depth, state, entries);
        });
    }

    template <class Element>
    static bool collectOwnedText(const Element& element, const Element& composer, const AXReading<Element>& reader,
                                 int depth, TraversalState& state, std::vector<TextEntry>& entries) {
        if (exhausted(depth, state)) return false;
        if (reader.elementsEqual(element, composer)) return true;
        const auto role = string("AXRole", element, reader);
        const auto marker = speakerMarker(element, role, reader);
        if (marker.readFailed) return false;
        if (marker.speaker) {
            state.hasUnsupportedTurnStructure = true;
            return true;
        }
        if (shouldSkipTranscriptSubtree(element, role, reader)) return true;
        if (role == "AXStaticText") {
            if (auto text = Shared::firstStringAttribute(element, reader)) entries.push_back(TextEntry::textPiece(std::move(*text)));
            return true;
        }
        if (role == "AXListMarker") return true;
        bool leaf = false;
        const auto children = walkChildren(element, reader, leaf);
        if (!children) return leaf && Shared::isKnownTranscriptLeafRole(role);
        return Shared::collectChildrenText(role, *children, entries, [&](const Element& child) {
            return collectOwnedText(child, composer, reader, depth + 1, state, entries);
        });
    }
};

}  // namespace corvaline
