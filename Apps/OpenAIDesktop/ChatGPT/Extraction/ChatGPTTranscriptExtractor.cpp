#include "Apps/OpenAIDesktop/ChatGPT/Extraction/ChatGPTTranscriptExtractor.h"

namespace corvaline {

std::optional<ChatGPTTranscriptExtractor::Speaker> ChatGPTTranscriptExtractor::semanticSpeakerMarker(
    std::string_view text) {
    const auto normalized = normalizedSpeakerMarkerText(text);
    if (normalized.starts_with("chatgpt responded:") || normalized.starts_with("chatgpt said:")) {
        return Speaker::assistant;
    }
    if (normalized.starts_with("you said:")) return Speaker::user;
    return std::nullopt;
}

std::string ChatGPTTranscriptExtractor::string(std::string_view attribute, const AXUIElement& element,
                                               const Reader& reader) {
    return reader.stringAttribute(attribute, element, readTimeout).value_or("");
}

int ChatGPTTranscriptExtractor::transcriptRootPriority(const AXUIElement& element, bool isSuppliedRoot,
                                                       const Reader& reader) {
    const auto role = string("AXRole", element, reader);
    const auto subrole = string("AXSubrole", element, reader);
    if (isSuppliedRoot && role == "AXGroup" && subrole == "AXApplicationDialog") return 5;
    if (isSuppliedRoot && role == "AXGroup" && subrole == "AXLandmarkRegion") return 4;
    if (role == "AXGroup" && string("AXDOMIdentifier", element, reader) == "thread") return 3;
    if (role == "AXList" && (subrole == "AXCollectionList" || subrole == "AXSectionList")) return 2;
    if (role == "AXGroup" && subrole == "AXLandmarkMain") return 1;
    return 0;
}

bool ChatGPTTranscriptExtractor::isComposerBoundaryElement(const AXUIElement& element, std::string_view role,
                                                           std::string_view subrole, const Reader& reader) {
    if (role == "AXTextArea" && reader.isAttributeSettable("AXValue", element, readTimeout) == true) return true;
    return role == "AXGroup" && subrole == "AXLandmarkForm";
}

bool ChatGPTTranscriptExtractor::shouldSkipTranscriptSubtree(const AXUIElement& element, std::string_view role,
                                                             const Reader& reader) {
    return isInteractionOnlyRole(role) || (role == "AXGroup" && hasClass(domClasses(element, reader), "sr-only"));
}

bool ChatGPTTranscriptExtractor::isTurnContentContainer(const AXUIElement& element, const Reader& reader) {
    const auto classes = domClasses(element, reader);
    return hasClass(classes, "group/turn-messages") || hasClass(classes, "agent-turn");
}

bool ChatGPTTranscriptExtractor::isSpeakerMarkerCandidate(const AXUIElement& element, std::string_view role,
                                                          const Reader& reader) {
    return role == "AXHeading" && hasClass(domClasses(element, reader), "sr-only");
}

bool ChatGPTTranscriptExtractor::exhausted(int depth, TraversalState& state) {
    if (depth > maxDepth || state.visited >= visitBudget) return true;
    ++state.visited;
    return false;
}

ChatGPTTranscriptExtractor::SpeakerMarkerResolution ChatGPTTranscriptExtractor::speakerMarker(
    const AXUIElement& element, std::string_view role, const Reader& reader) {
    if (!isSpeakerMarkerCandidate(element, role, reader)) return {};
    if (const auto text = firstStringAttribute(element, reader)) {
        if (const auto speaker = semanticSpeakerMarker(*text)) return {.speaker = speaker};
    }
    const auto children = reader.childrenResult(element, readTimeout);
    if (children.is<AXChildrenReadResult<AXUIElement>::NoValue>()) return {};
    const auto items = children.availableValue();
    if (!items || items->size() > maxChildren) return {.readFailed = true};
    for (const auto& child : *items) {
        if (const auto text = firstStringAttribute(child, reader)) {
            if (const auto speaker = semanticSpeakerMarker(*text)) return {.speaker = speaker};
        }
    }
    return {};
}

ChatGPTTranscriptExtractor::CompletedTurnBoundaryResolution ChatGPTTranscriptExtractor::completedTurnBoundary(
    const AXUIElement& element, std::string_view role, std::string_view subrole, const Reader& reader) {
    using Kind = typename CompletedTurnBoundaryResolution::Kind;
    if (role != "AXGroup" || subrole != "AXApplicationGroup") return {};
    std::optional<Speaker> named;
    for (const auto attribute : {"AXTitle", "AXDescription"}) {
        const auto read = reader.stringAttributeResult(attribute, element, readTimeout);
        if (read.is<AXStringReadResult::Failure>()) return {.kind = Kind::readFailed};
        const auto value = read.availableValue();
        if (!value) continue;
        const auto normalized = normalizedSpeakerMarkerText(*value);
        std::optional<Speaker> speaker;
        if (normalized == "your message actions") speaker = Speaker::user;
        if (normalized == "response actions") speaker = Speaker::assistant;
        if (!speaker) continue;
        if (named && *named != *speaker) return {.kind = Kind::conflicting};
        named = speaker;
    }
    if (!named) return {};
    return {.kind = Kind::speaker, .speaker = *named};
}

ChatGPTTranscriptExtractor::DirectTurnOwnerResolution ChatGPTTranscriptExtractor::directTurnOwner(
    const std::vector<AXUIElement>& children, const Reader& reader) {
    using Resolution = DirectTurnOwnerResolution;
    std::optional<DirectTurnOwner> owner;
    for (const auto& child : children) {
        const auto marker = speakerMarker(child, string("AXRole", child, reader), reader);
        if (marker.readFailed) return {.kind = Resolution::Kind::readFailed};
        if (!marker.speaker) continue;
        if (owner) return {.kind = Resolution::Kind::unsupported};
        owner = DirectTurnOwner{*marker.speaker, child};
    }
    if (!owner) return {};
    return {.kind = Resolution::Kind::owner, .owner = std::move(owner)};
}

bool ChatGPTTranscriptExtractor::collectOwnedTextOfEach(const std::vector<AXUIElement>& elements, const Reader& reader,
                                                        int depth, TraversalState& state,
                                                        std::vector<TextEntry>& entries) {
    return collectEach(elements, entries, [&](const AXUIElement& element) {
        return collectOwnedText(element, reader, depth, state, entries);
    });
}

bool ChatGPTTranscriptExtractor::outsideTranscript(const AXUIElement& element, std::string_view role,
                                                   const Reader& reader) {
    const auto subrole = string("AXSubrole", element, reader);
    return isComposerBoundaryElement(element, role, subrole, reader) ||
           shouldSkipTranscriptSubtree(element, role, reader);
}

bool ChatGPTTranscriptExtractor::collectOwnedTurns(const AXUIElement& element, const Reader& reader, int depth,
                                                   TraversalState& state) {
    if (exhausted(depth, state)) return false;
    const auto role = string("AXRole", element, reader);
    if (outsideTranscript(element, role, reader)) return true;
    const auto read = reader.childrenResult(element, readTimeout);
    if (read.is<AXChildrenReadResult<AXUIElement>::NoValue>()) return isKnownTranscriptLeafRole(role);
    const auto children = read.availableValue();
    if (!children || children->size() > maxChildren) return false;

    switch (collectFlattenedCompletedTurns(element, role, *children, reader, depth, state)) {
        case FlattenedTurnsResolution::collected: return true;
        case FlattenedTurnsResolution::unsupported: state.sawUnsupportedStructure = true; return true;
        case FlattenedTurnsResolution::readFailed: return false;
        case FlattenedTurnsResolution::notApplicable: break;
    }

    const auto owner = directTurnOwner(*children, reader);
    using Kind = typename DirectTurnOwnerResolution::Kind;
    if (owner.kind == Kind::readFailed) return false;
    if (owner.kind == Kind::unsupported) {
        state.sawUnsupportedStructure = true;
        return true;
    }
    if (owner.kind == Kind::none) {
        if (isTurnContentContainer(element, reader)) {
            state.sawUnownedTurn = true;
            return true;
        }
        for (const auto& child : *children) {
            if (!collectOwnedTurns(child, reader, depth + 1, state)) return false;
        }
        return true;
    }
    std::vector<AXUIElement> content;
    for (const auto& child : *children) {
        if (!reader.elementsEqual(child, owner.owner->markerElement)) content.push_back(child);
    }
    std::vector<TextEntry> entries;
    if (!collectOwnedTextOfEach(content, reader, depth + 1, state, entries)) return false;
    if (state.sawUnsupportedStructure) return true;
    if (auto message = transcriptMessage(owner.owner->speaker, joinedText(entries))) {
        state.messages.push_back(std::move(*message));
    }
    return true;
}

ChatGPTTranscriptExtractor::FlattenedTurnsResolution ChatGPTTranscriptExtractor::collectFlattenedCompletedTurns(
    const AXUIElement& element, std::string_view role, const std::vector<AXUIElement>& children, const Reader& reader,
    int depth, TraversalState& state) {
    using Boundary = typename CompletedTurnBoundaryResolution::Kind;
    if (!state.messages.empty() || role != "AXUnknown" || !hasClass(domClasses(element, reader), "contents")) {
        return FlattenedTurnsResolution::notApplicable;
    }
    std::vector<AXUIElement> pending;
    std::vector<AgentTranscriptMessageEvidence> messages;
    // The speaker of the turn being gathered, once its marker was seen.
    bool hasCurrent = false;
    Speaker current = Speaker::user;
    for (const auto& child : children) {
        const auto childRole = string("AXRole", child, reader);
        const auto childSubrole = string("AXSubrole", child, reader);
        if (isComposerBoundaryElement(child, childRole, childSubrole, reader)) break;
        const auto boundary = completedTurnBoundary(child, childRole, childSubrole, reader);
        if (boundary.kind == Boundary::none) {
            if (childRole == "AXSplitter") continue;
            const auto marker = speakerMarker(child, childRole, reader);
            if (marker.readFailed) return FlattenedTurnsResolution::readFailed;
            if (marker.speaker) {
                if (hasCurrent) return FlattenedTurnsResolution::unsupported;
                hasCurrent = true;
                current = *marker.speaker;
            } else if (!isSpeakerMarkerCandidate(child, childRole, reader)) {
                pending.push_back(child);
            }
            continue;
        }
        if (boundary.kind == Boundary::readFailed) return FlattenedTurnsResolution::readFailed;
        if (boundary.kind == Boundary::conflicting) return FlattenedTurnsResolution::unsupported;
        const auto speaker = boundary.speaker;
        // Turns start with the user and alternate.
        if (hasCurrent && current != speaker) return FlattenedTurnsResolution::unsupported;
        if (messages.empty() && speaker == Speaker::assistant) return FlattenedTurnsResolution::unsupported;
        if (!messages.empty() && messages.back().speaker == evidenceSpeaker(speaker)) {
            return FlattenedTurnsResolution::unsupported;
        }
        std::vector<TextEntry> entries;
        if (!collectOwnedTextOfEach(pending, reader, depth + 1, state, entries)) {
            return FlattenedTurnsResolution::readFailed;
        }
        if (state.sawUnsupportedStructure) return FlattenedTurnsResolution::unsupported;
        auto message = transcriptMessage(speaker, joinedText(entries));
        if (!message) return FlattenedTurnsResolution::unsupported;
        messages.push_back(std::move(*message));
        pending.clear();
        hasCurrent = false;
    }
    // What follows the last completed turn (a reply still being written) is left out.
    if (messages.empty()) return FlattenedTurnsResolution::notApplicable;
    for (auto& message : messages) state.messages.push_back(std::move(message));
    return FlattenedTurnsResolution::collected;
}

bool ChatGPTTranscriptExtractor::collectOwnedText(const AXUIElement& element, const Reader& reader, int depth,
                                                  TraversalState& state, std::vector<TextEntry>& entries) {
    if (exhausted(depth, state)) return false;
    const auto role = string("AXRole", element, reader);
    if (outsideTranscript(element, role, reader)) return true;
    const auto marker = speakerMarker(element, role, reader);
    if (marker.readFailed) return false;
    if (marker.speaker) {
        // A marker inside a turn's text: two turns run together.
        state.sawUnsupportedStructure = true;
        return true;
    }
    if (role == "AXStaticText") {
        if (auto text = firstStringAttribute(element, reader))
            entries.push_back(TextEntry::textPiece(std::move(*text)));
        return true;
    }
    if (role == "AXListMarker") return true;
    const auto read = reader.childrenResult(element, readTimeout);
    if (read.is<AXChildrenReadResult<AXUIElement>::NoValue>()) return isKnownTranscriptLeafRole(role);
    const auto children = read.availableValue();
    if (!children || children->size() > maxChildren) return false;

    if (isTurnContentContainer(element, reader)) {
        std::vector<AXUIElement> messageParts;
        for (const auto& child : *children) {
            if (hasClass(domClasses(child, reader), "text-message")) messageParts.push_back(child);
        }
        if (!messageParts.empty()) return collectOwnedTextOfEach(messageParts, reader, depth + 1, state, entries);
    }
    return collectChildrenText(role, *children, entries, [&](const AXUIElement& child) {
        return collectOwnedText(child, reader, depth + 1, state, entries);
    });
}

ChatGPTTranscriptValidationRead ChatGPTTranscriptExtractor::read(const std::optional<AXUIElement>& root,
                                                                 const AXUIElement& composer, const Reader& reader) {
    using Read = ChatGPTTranscriptValidationRead;
    if (!root) return Read::unavailable(SurfaceContextUnavailableReason::sourceMissing);
    const auto resolution = transcriptRootResolution(*root, composer, reader, [&](const AXUIElement& element, bool isSuppliedRoot) {
        return transcriptRootPriority(element, isSuppliedRoot, reader);
    });
    if (!resolution.found) return Read::unavailable(resolution.unavailable);
    TraversalState state;
    if (!collectOwnedTurns(*resolution.found, reader, 0, state)) {
        return Read::unavailable(SurfaceContextUnavailableReason::readFailed);
    }
    if (state.sawUnownedTurn || state.sawUnsupportedStructure) {
        return Read::unavailable(SurfaceContextUnavailableReason::unsupportedStructure);
    }
    if (state.messages.empty()) return Read::provenEmpty();
    return Read::proven(std::move(state.messages));
}

ChatGPTTranscriptValidationRead ChatGPTTranscriptValidation::read(const std::optional<AXUIElement>& root,
                                                                  const AXUIElement& composer, const Reader& reader) {
    return ChatGPTTranscriptExtractor::read(root, composer, reader);
}

ChatGPTTranscriptValidationRead ChatGPTTranscriptValidationRead::proven(
    std::vector<AgentTranscriptMessageEvidence> messages) {
    return {Proven{std::move(messages)}};
}

ChatGPTTranscriptValidationRead ChatGPTTranscriptValidationRead::unavailable(SurfaceContextUnavailableReason reason) {
    return {Unavailable{reason}};
}

ChatGPTTranscriptValidationRead ChatGPTTranscriptValidationRead::provenEmpty() { return {ProvenEmpty{}}; }

template class CaseVariant<
    ChatGPTTranscriptValidationRead::Proven, ChatGPTTranscriptValidationRead::Unavailable,
    ChatGPTTranscriptValidationRead::ProvenEmpty>;

}  // namespace corvaline
