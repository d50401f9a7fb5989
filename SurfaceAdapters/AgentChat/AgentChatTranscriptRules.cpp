#include "SurfaceAdapters/AgentChat/AgentChatTranscriptRules.h"

#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Candidates/DOMClassText.h"

#include <algorithm>
#include <array>

namespace corvaline {

std::vector<std::string> AgentChatTranscriptRules::domClasses(const AXUIElement& element, const Reader& reader) {
    return DOMClassText::classList(element, reader, readTimeout, &DOMClassText::splitAtWhiteSpaceAndListPunctuation);
}

bool AgentChatTranscriptRules::hasClass(const std::vector<std::string>& classes, std::string_view name) {
    return std::find(classes.begin(), classes.end(), name) != classes.end();
}

std::optional<std::string> AgentChatTranscriptRules::firstStringAttribute(const AXUIElement& element,
                                                                          const Reader& reader) {
    return firstStringAttribute({"AXValue", "AXTitle", "AXDescription"}, element, reader);
}

bool AgentChatTranscriptRules::collectEach(const std::vector<AXUIElement>& elements, std::vector<TextEntry>& entries,
                                           const Collect& collect) {
    for (size_t position = 0; position < elements.size(); ++position) {
        const size_t before = entries.size();
        if (!collect(elements[position])) return false;
        if (position + 1 < elements.size() && entries.size() > before) entries.push_back(TextEntry::leafBoundary());
    }
    return true;
}

bool AgentChatTranscriptRules::collectChildrenText(std::string_view role, const std::vector<AXUIElement>& children,
                                                   std::vector<TextEntry>& entries, const Collect& collect) {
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

bool AgentChatTranscriptRules::isInteractionOnlyRole(std::string_view role) {
    static constexpr std::array<std::string_view, 10> roles = {
        "AXButton", "AXCheckBox", "AXPopUpButton", "AXRadioButton", "AXMenuButton",
        "AXMenu", "AXMenuItem", "AXSlider", "AXSwitch", "AXToolbar"};
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

bool AgentChatTranscriptRules::isKnownTranscriptLeafRole(std::string_view role) {
    static constexpr std::array<std::string_view, 5> leaves = {"AXStaticText", "AXTextArea", "AXLink", "AXImage",
                                                               "AXListMarker"};
    return isInteractionOnlyRole(role) || std::find(leaves.begin(), leaves.end(), role) != leaves.end();
}

std::string AgentChatTranscriptRules::joinedText(const std::vector<TextEntry>& entries) {
    enum class Pending { none,
                         space,
                         lineBreak };
    std::string result;
    Pending pending = Pending::none;
    const auto endsInWhiteSpace = [](std::string_view text) {
        const auto last = text::graphemes(text);
        return !last.empty() && text::isWhiteSpaceCharacter(last.back());
    };
    for (const auto& entry : entries) {
        switch (entry.kind) {
            case TextEntry::Kind::blockBoundary: pending = Pending::lineBreak; continue;
            case TextEntry::Kind::leafBoundary:
                if (pending != Pending::lineBreak) pending = Pending::space;
                continue;
            case TextEntry::Kind::text: break;
        }
        if (entry.text.empty()) continue;
        if (pending == Pending::lineBreak && !result.empty() && !result.ends_with('\n')) {
            result.push_back('\n');
        } else if (pending == Pending::space && !result.empty() && !endsInWhiteSpace(result) &&
                   !text::isWhiteSpace(text::decodeScalar(entry.text, 0).scalar)) {
            result.push_back(' ');
        }
        result += entry.text;
        pending = Pending::none;
    }
    return std::string(text::trimmingWhiteSpaceAndNewlines(result));
}

std::optional<AgentTranscriptMessageEvidence> AgentChatTranscriptRules::transcriptMessage(Speaker speaker,
                                                                                          std::string_view text) {
    if (text::trimmingWhiteSpaceAndNewlines(text).empty()) return std::nullopt;
    return AgentTranscriptMessageEvidence{.speaker = evidenceSpeaker(speaker), .text = std::string(text)};
}

std::string AgentChatTranscriptRules::normalizedSpeakerMarkerText(std::string_view text) {
    std::string joined;
    for (const auto& word : DOMClassText::splitAtWhiteSpace(text)) {
        if (!joined.empty()) joined.push_back(' ');
        joined += word;
    }
    return text::lowercased(joined);
}

AgentChatTranscriptRules::TranscriptRootResolution AgentChatTranscriptRules::transcriptRootResolution(
    const AXUIElement& root, const AXUIElement& composer, const Reader& reader,
    FunctionRef<int(const AXUIElement& element, bool isSuppliedRoot)> rank) {
    std::optional<AXUIElement> current = composer;
    std::optional<AXUIElement> best;
    int bestRank = 0;
    bool ambiguous = false;
    for (int ancestors = 0; ancestors <= maxAncestors; ++ancestors) {
        const bool isSuppliedRoot = reader.elementsEqual(*current, root);
        const int currentRank = rank(*current, isSuppliedRoot);
        if (currentRank > bestRank) {
            best = current;
            bestRank = currentRank;
            if (isSuppliedRoot) return {.found = best};
            ambiguous = false;
        } else if (currentRank > 0 && currentRank == bestRank && best && !reader.elementsEqual(*best, *current)) {
            ambiguous = true;
        }
        if (isSuppliedRoot) {
            if (ambiguous) return {.unavailable = SurfaceContextUnavailableReason::unsupportedStructure};
            if (best) return {.found = best};
            return {.unavailable = SurfaceContextUnavailableReason::sourceMissing};
        }
        current = reader.elementAttribute("AXParent", *current, readTimeout);
        if (!current) break;
    }
    return {.unavailable = SurfaceContextUnavailableReason::readFailed};
}

AgentChatTranscriptRules::TextEntry AgentChatTranscriptRules::TextEntry::textPiece(std::string text) {
    return {Kind::text, std::move(text)};
}

AgentChatTranscriptRules::TextEntry AgentChatTranscriptRules::TextEntry::blockBoundary() {
    return {Kind::blockBoundary, {}};
}

AgentChatTranscriptRules::TextEntry AgentChatTranscriptRules::TextEntry::leafBoundary() {
    return {Kind::leafBoundary, {}};
}

}  // namespace corvaline
