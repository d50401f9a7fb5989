#include "Apps/OpenAIDesktop/Codex/Extraction/CodexResponseSelectionCaptureReader.h"

#include "Accessibility/LiveAXReader.h"
#include "Apps/OpenAIDesktop/Codex/Extraction/ProjectedCodexTranscriptReader.h"
#include "Platform/Accessibility/AXRequests.h"

namespace corvaline {

namespace {

using Outcome = CodexResponseSelectionCaptureAttemptOutcome;
using CaptureReader = CodexResponseSelectionCaptureReader;

std::optional<ax::Value> parameterizedValue(const AXUIElement& webArea, std::string_view attribute,
                                            const ax::Value& parameter) {
    ax::setMessagingTimeout(webArea, CaptureReader::readTimeout);
    auto answer = ax::copyParameterizedAttributeValue(webArea, attribute, parameter);
    if (answer.error != ax::success) return std::nullopt;
    return std::move(answer.value);
}

bool excerptIsUsable(std::string_view excerpt) {
    return !text::trimmingWhiteSpaceAndNewlines(excerpt).empty() &&
           text::utf16Length(excerpt) <= CaptureReader::maxExcerptUTF16Length;
}

// The last marker of a range: the one before its end, or the end itself when the app gives none.
ax::TextMarker lastMarker(const ax::TextMarkerRange& range, const AXUIElement& webArea) {
    const auto end = ax::copyEndMarker(range);
    return CaptureReader::textMarker(end, webArea).value_or(end);
}

// The text of a range made of two markers; empty when the app cannot read it.
std::string textBetween(const ax::TextMarker& start, const ax::TextMarker& end, const AXUIElement& webArea) {
    return CaptureReader::string(ax::createTextMarkerRange(start, end), webArea).value_or("");
}

// --- Anchoring ---

// A text as characters, each in composed form so that canonically equivalent characters are
// equal strings.
std::vector<std::string> composedCharacters(std::string_view text) {
    std::vector<std::string> characters;
    for (const auto character : text::graphemes(text)) {
        characters.push_back(text::isASCII(character) ? std::string(character) : text::nfc(character));
    }
    return characters;
}

// Every start of `needle` in `haystack`, overlapping ones included.
std::vector<size_t> occurrences(const std::vector<std::string>& haystack, const std::vector<std::string>& needle) {
    std::vector<size_t> found;
    if (needle.empty() || haystack.size() < needle.size()) return found;
    std::vector<size_t> border(needle.size(), 0);
    for (size_t index = 1, length = 0; index < needle.size(); ++index) {
        while (length > 0 && needle[index] != needle[length]) length = border[length - 1];
        if (needle[index] == needle[length]) ++length;
        border[index] = length;
    }
    for (size_t index = 0, matched = 0; index < haystack.size(); ++index) {
        while (matched > 0 && haystack[index] != needle[matched]) matched = border[matched - 1];
        if (haystack[index] == needle[matched]) ++matched;
        if (matched == needle.size()) {
            found.push_back(index + 1 - needle.size());
            matched = border[matched - 1];
        }
    }
    return found;
}

// A text split at every run of white space and joined with single spaces, as characters.
// `before[i]` is how many normalized characters the text's first i characters make.
struct NormalizedCharacters {
    std::vector<std::string> characters;
    std::vector<size_t> before;
};

NormalizedCharacters normalizedCharacters(const std::vector<std::string>& characters) {
    NormalizedCharacters normalized;
    normalized.before.reserve(characters.size() + 1);
    bool pendingSpace = false;
    for (const auto& character : characters) {
        normalized.before.push_back(normalized.characters.size());
        if (text::isWhiteSpaceCharacter(character)) {
            pendingSpace = !normalized.characters.empty();
            continue;
        }
        if (pendingSpace) normalized.characters.emplace_back(" ");
        pendingSpace = false;
        normalized.characters.push_back(character);
    }
    normalized.before.push_back(normalized.characters.size());
    return normalized;
}

}  // namespace

bool CodexResponseSelectionCaptureReader::isValid(const CodexUserTurn& turn) {
    if (const auto* sent = turn.as<CodexUserTurn::Text>()) {
        return !text::trimmingWhiteSpaceAndNewlines(sent->text).empty();
    }
    return turn.as<CodexUserTurn::ResponseAnnotations>()->annotations.count > 0;
}

// --- Text-marker reads ---

std::optional<AXUIElement> CodexResponseSelectionCaptureReader::elementAttribute(std::string_view attribute,
                                                                                 const AXUIElement& element) {
    ax::setMessagingTimeout(element, readTimeout);
    const auto answer = ax::copyAttributeValue(element, attribute);
    const auto* found = answer.error == ax::success && answer.value ? answer.value->asElement() : nullptr;
    if (!found) return std::nullopt;
    return *found;
}

std::optional<ax::TextMarkerRange> CodexResponseSelectionCaptureReader::selectedTextMarkerRange(
    const AXUIElement& webArea) {
    ax::setMessagingTimeout(webArea, readTimeout);
    const auto answer = ax::copyAttributeValue(webArea, "AXSelectedTextMarkerRange");
    const auto* range = answer.error == ax::success && answer.value ? answer.value->asTextMarkerRange() : nullptr;
    if (!range) return std::nullopt;
    return *range;
}

std::optional<std::string> CodexResponseSelectionCaptureReader::string(const ax::TextMarkerRange& range,
                                                                       const AXUIElement& webArea) {
    const auto value = parameterizedValue(webArea, "AXStringForTextMarkerRange", ax::Value::textMarkerRange(range));
    const auto* found = value ? value->asString() : nullptr;
    if (!found) return std::nullopt;
    return *found;
}

std::optional<ax::TextMarker> CodexResponseSelectionCaptureReader::textMarker(const ax::TextMarker& before,
                                                                              const AXUIElement& webArea) {
    const auto value = parameterizedValue(webArea, "AXPreviousTextMarkerForTextMarker", ax::Value::textMarker(before));
    const auto* found = value ? value->asTextMarker() : nullptr;
    if (!found) return std::nullopt;
    return *found;
}

std::optional<AXUIElement> CodexResponseSelectionCaptureReader::element(const ax::TextMarker& marker,
                                                                        const AXUIElement& webArea) {
    const auto value = parameterizedValue(webArea, "AXUIElementForTextMarker", ax::Value::textMarker(marker));
    const auto* found = value ? value->asElement() : nullptr;
    if (!found) return std::nullopt;
    return *found;
}

std::optional<ax::TextMarkerRange> CodexResponseSelectionCaptureReader::textMarkerRange(const AXUIElement& element,
                                                                                        const AXUIElement& webArea) {
    const auto value = parameterizedValue(webArea, "AXTextMarkerRangeForUIElement", ax::Value::element(element));
    const auto* found = value ? value->asTextMarkerRange() : nullptr;
    if (!found) return std::nullopt;
    return *found;
}

std::optional<int32_t> CodexResponseSelectionCaptureReader::processIdentifier(
    const std::optional<AXUIElement>& element) {
    if (!element) return std::nullopt;
    const auto answer = ax::processIdentifier(*element);
    if (answer.error != ax::success || answer.processIdentifier < 1) return std::nullopt;
    return answer.processIdentifier;
}

// --- Snapshot and capture ---

CodexResponseSelectionCaptureReader::SnapshotAttempt CodexResponseSelectionCaptureReader::deliveredDragSnapshotAttempt(
    const std::optional<AXUIElement>& application, int32_t processIdentifier, bool allowsWindowScan) {
    const auto failed = [](Outcome outcome) { return SnapshotAttempt{outcome, std::nullopt}; };
    if (processIdentifier < 1 || CaptureReader::processIdentifier(application) != processIdentifier) {
        return failed(Outcome::invalidRootProcess);
    }
    const auto window = elementAttribute("AXFocusedWindow", *application);
    if (!window) return failed(Outcome::focusedWindowUnavailable);
    const LiveAXReader reader;
    auto webArea = focusedCodexWebArea(*application, *window, reader);
    if (!webArea && allowsWindowScan) webArea = uniqueCodexWebArea(*window, reader);
    if (!webArea) return failed(Outcome::webAreaUnavailable);
    const auto selection = selectedTextMarkerRange(*webArea);
    if (!selection) return failed(Outcome::selectedMarkerUnavailable);
    auto excerpt = string(*selection, *webArea);
    if (!excerpt || !excerptIsUsable(*excerpt)) return failed(Outcome::selectedExcerptInvalid);
    auto startMarker = ax::copyStartMarker(*selection);
    auto rawEndMarker = ax::copyEndMarker(*selection);
    auto startOwner = element(startMarker, *webArea);
    auto endOwner = element(lastMarker(*selection, *webArea), *webArea);
    if (!startOwner || !endOwner) return failed(Outcome::markerOwnersUnavailable);
    return SnapshotAttempt{Outcome::captured, DeliveredDragSnapshot{
                                                  .webArea = std::move(*webArea),
                                                  .selectedExcerpt = std::move(*excerpt),
                                                  .startMarker = std::move(startMarker),
                                                  .rawEndMarker = std::move(rawEndMarker),
                                                  .startOwner = std::move(*startOwner),
                                                  .endOwner = std::move(*endOwner),
                                                  .processIdentifier = processIdentifier,
                                                  .windowIdentity = CodexResponseSelectionCaptureStore::windowIdentity(*window),
                                              }};
}

CodexResponseSelectionCaptureReader::CaptureAttempt CodexResponseSelectionCaptureReader::captureAttempt(
    const DeliveredDragSnapshot& snapshot, bool validatesLiveSelectionAtCompletion) {
    const auto failed = [](Outcome outcome) { return CaptureAttempt{outcome, std::nullopt}; };
    const LiveAXReader reader;
    const auto start = responseScope(snapshot.startOwner, reader);
    if (!start) return failed(Outcome::responseStartScopeInvalid);
    const auto end = responseScope(snapshot.endOwner, reader);
    if (!end) return failed(Outcome::responseEndScopeInvalid);
    if (!reader.elementsEqual(start->container, end->container)) return failed(Outcome::responseScopeContainerMismatch);
    if (!reader.elementsEqual(start->agentHeading, end->agentHeading)) {
        return failed(Outcome::responseScopeAgentHeadingMismatch);
    }

    // The reply's text between its heading and the selection, and between the selection and the
    // reply's controls.
    std::string prefix;
    if (const auto heading = textMarkerRange(start->agentHeading, snapshot.webArea)) {
        prefix = textBetween(ax::copyEndMarker(*heading), snapshot.startMarker, snapshot.webArea);
    }
    std::string suffix;
    if (const auto controls = textMarkerRange(start->endControl, snapshot.webArea)) {
        suffix = textBetween(snapshot.rawEndMarker, ax::copyStartMarker(*controls), snapshot.webArea);
    }

    auto attempt = candidateAttempt(snapshot.selectedExcerpt, prefix, suffix, snapshot.startOwner, snapshot.endOwner,
                                    snapshot.processIdentifier, snapshot.windowIdentity, reader);
    if (!attempt.candidate || !validatesLiveSelectionAtCompletion) return attempt;

    const auto live = selectedTextMarkerRange(snapshot.webArea);
    const auto liveExcerpt = live ? string(*live, snapshot.webArea) : std::nullopt;
    if (!liveExcerpt || !text::canonicallyEquivalent(*liveExcerpt, snapshot.selectedExcerpt)) {
        return failed(Outcome::selectionChangedDuringCapture);
    }
    const auto liveStartOwner = element(ax::copyStartMarker(*live), snapshot.webArea);
    const auto liveEndOwner = element(lastMarker(*live, snapshot.webArea), snapshot.webArea);
    if (!liveStartOwner || !liveEndOwner || !reader.elementsEqual(*liveStartOwner, snapshot.startOwner) ||
        !reader.elementsEqual(*liveEndOwner, snapshot.endOwner)) {
        return failed(Outcome::selectionChangedDuringCapture);
    }
    attempt.candidate->isSelectionCorroborated = true;
    return attempt;
}

CodexResponseSelectionCaptureReader::CaptureAttempt CodexResponseSelectionCaptureReader::candidateAttempt(
    std::string_view selectedExcerpt, std::string_view assistantContextPrefix, std::string_view assistantContextSuffix,
    const AXUIElement& startOwner, const AXUIElement& endOwner, int32_t processIdentifier,
    std::string_view windowIdentity, const AXReading<AXUIElement>& reader) {
    const auto failed = [](Outcome outcome) { return CaptureAttempt{outcome, std::nullopt}; };
    if (processIdentifier < 1 || windowIdentity.empty() || !excerptIsUsable(selectedExcerpt)) {
        return failed(Outcome::candidateInputInvalid);
    }
    const auto start = responseScope(startOwner, reader);
    if (!start) return failed(Outcome::responseStartScopeInvalid);
    const auto end = responseScope(endOwner, reader);
    if (!end) return failed(Outcome::responseEndScopeInvalid);
    if (!reader.elementsEqual(start->container, end->container)) return failed(Outcome::responseScopeContainerMismatch);
    if (!reader.elementsEqual(start->agentHeading, end->agentHeading)) {
        return failed(Outcome::responseScopeAgentHeadingMismatch);
    }
    // Positions among the container's children: the two windows may start at different children.
    if (start->endContainerIndex() < end->ownerContainerIndex()) return failed(Outcome::candidateRangeOrderInvalid);

    const auto containerIdentity = reader.stableIdentity(start->container);
    const auto headingIdentity = reader.stableIdentity(start->agentHeading);
    if (!containerIdentity || !headingIdentity) return failed(Outcome::candidateIdentityUnavailable);

    using Projected = ProjectedCodexTranscriptReader;
    const Projected projected(start->elements, reader);
    const auto read = CodexTranscriptExtractor::read(projected);
    if (!read.transcript() && !read.is<CodexTranscriptRead::ProvenEmpty>()) {
        return failed(Outcome::candidateTranscriptUnavailable);
    }
    if (!read.transcript() || read.transcript()->size() != 1) return failed(Outcome::candidateExchangeCountInvalid);
    const auto& exchange = read.transcript()->front();

    if (!exchange.agentMessage || text::trimmingWhiteSpaceAndNewlines(*exchange.agentMessage).empty()) {
        return failed(Outcome::candidateAssistantMessageUnavailable);
    }
    const auto& message = *exchange.agentMessage;
    const auto range = anchoredSelectionUTF16Range(selectedExcerpt, assistantContextPrefix, assistantContextSuffix,
                                                   message);
    if (!range) return failed(Outcome::candidateSelectionAnchorUnavailable);
    if (!isValid(exchange.userTurn)) return failed(Outcome::candidateUserTurnInvalid);
    const auto* sent = exchange.userTurn.as<CodexUserTurn::Text>();
    if ((sent && text::utf16Length(sent->text) > maxMessageUTF16Length) ||
        text::utf16Length(message) > maxMessageUTF16Length) {
        return failed(Outcome::candidateMessageTooLarge);
    }

    return CaptureAttempt{Outcome::captured, CodexResponseSelectionCaptureCandidate{
                                                 .processIdentifier = processIdentifier,
                                                 .windowIdentity = std::string(windowIdentity),
                                                 .responseAnchorIdentity = std::string(windowIdentity) + ":" +
                                                                           *containerIdentity + ":" + *headingIdentity,
                                                 .selectedExcerpt = std::string(selectedExcerpt),
                                                 .selectedExcerptUTF16Range = *range,
                                                 .originatingUserTurn = exchange.userTurn,
                                                 .originatingAssistantMessage = message,
                                                 .isSelectionCorroborated = false,
                                             }};
}

std::optional<CodexUTF16Range> CodexResponseSelectionCaptureReader::anchoredSelectionUTF16Range(
    std::string_view selectedExcerpt, std::string_view markerPrefix, std::string_view markerSuffix,
    std::string_view message) {
    if (selectedExcerpt.empty()) return std::nullopt;
    const auto characters = composedCharacters(message);
    const auto excerpt = composedCharacters(selectedExcerpt);
    const auto found = occurrences(characters, excerpt);
    if (found.empty()) return std::nullopt;

    std::optional<size_t> answer;
    if (found.size() == 1) {
        answer = found.front();
    } else {
        auto prefix = normalizedCharacters(composedCharacters(markerPrefix)).characters;
        auto suffix = normalizedCharacters(composedCharacters(markerSuffix)).characters;
        if (prefix.size() > anchorContextCharacters) prefix.erase(prefix.begin(), prefix.end() - anchorContextCharacters);
        if (suffix.size() > anchorContextCharacters) suffix.resize(anchorContextCharacters);
        if (prefix.empty() && suffix.empty()) return std::nullopt;

        const auto normalized = normalizedCharacters(characters);
        const auto& text = normalized.characters;
        size_t survivors = 0;
        for (const auto start : found) {
            const auto end = start + excerpt.size();
            // The normalized text before the occurrence is the whole text's up to `before[start]`;
            // the text after it starts at `before[end]`, past the space that stands for a run of
            // white space there (the only spaces of normalized text are such ones).
            const size_t beforeEnd = normalized.before[start];
            size_t afterStart = normalized.before[end];
            if (afterStart < text.size() && text[afterStart] == " ") ++afterStart;
            const auto at = [&](size_t index) { return text.begin() + static_cast<std::ptrdiff_t>(index); };
            const bool prefixMatches =
                prefix.size() <= beforeEnd && std::equal(prefix.begin(), prefix.end(), at(beforeEnd - prefix.size()));
            const bool suffixMatches =
                suffix.size() <= text.size() - afterStart && std::equal(suffix.begin(), suffix.end(), at(afterStart));
            if (prefixMatches && suffixMatches) {
                ++survivors;
                answer = start;
            }
        }
        if (survivors != 1) return std::nullopt;
    }

    const auto boundaries = text::graphemeBoundaries(message);
    const auto lower = text::utf16OffsetFromUTF8(message, boundaries[*answer]);
    if (!lower) return std::nullopt;
    const auto lowerBound = static_cast<int64_t>(*lower);
    return CodexUTF16Range{.lowerBound = lowerBound,
                           .upperBound = lowerBound + static_cast<int64_t>(text::utf16Length(selectedExcerpt))};
}

// --- The store's capture of the live selection ---

CodexResponseSelectionCaptureAttemptOutcome CodexResponseSelectionCaptureStore::captureCurrentSelection(
    const std::optional<AXUIElement>& application, int32_t processIdentifier, uint64_t selectionIdentifier,
    uint64_t physicalGestureIdentifier, uint64_t observationSequence) {
    const auto snapshot = CaptureReader::deliveredDragSnapshotAttempt(application, processIdentifier, true);
    if (!snapshot.snapshot) return snapshot.outcome;
    const auto attempt = CaptureReader::captureAttempt(*snapshot.snapshot, true);
    if (!attempt.candidate) return attempt.outcome;
    return recordOutcome(*attempt.candidate, selectionIdentifier, physicalGestureIdentifier, observationSequence);
}

std::optional<AXUIElement> CodexResponseSelectionCaptureReader::focusedCodexWebArea(const AXUIElement& application,
                                                                                    const AXUIElement& focusedWindow,
                                                                                    const Reader& reader) {
    if (const auto focused = reader.elementAttribute("AXFocusedUIElement", application, readTimeout)) {
        if (auto found = codexWebAreaOnWindowAncestry(*focused, focusedWindow, reader)) return found;
    }
    const auto focused = reader.elementAttribute("AXFocusedUIElement", focusedWindow, readTimeout);
    if (!focused) return std::nullopt;
    return codexWebAreaOnWindowAncestry(*focused, focusedWindow, reader);
}

std::optional<AXUIElement> CodexResponseSelectionCaptureReader::codexWebAreaOnWindowAncestry(
    const AXUIElement& start, const AXUIElement& focusedWindow, const Reader& reader) {
    std::optional<AXUIElement> current = start;
    std::optional<AXUIElement> found;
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

std::optional<AXUIElement> CodexResponseSelectionCaptureReader::uniqueCodexWebArea(const AXUIElement& focusedWindow,
                                                                                   const Reader& reader) {
    std::vector<std::pair<AXUIElement, int>> stack{{focusedWindow, 0}};
    int64_t visited = 0;
    std::optional<AXUIElement> found;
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
        const auto* children = read.as<AXChildrenReadResult<AXUIElement>::Available>();
        if (!children || children->value.size() > maxScanChildren) continue;
        for (auto child = children->value.rbegin(); child != children->value.rend(); ++child) {
            stack.emplace_back(*child, depth + 1);
        }
    }
    return found;
}

bool CodexResponseSelectionCaptureReader::isCodexWebArea(const AXUIElement& element, const Reader& reader) {
    const auto role = reader.stringAttribute("AXRole", element, readTimeout);
    if (!role || !text::canonicallyEquivalent(*role, "AXWebArea")) return false;
    const auto title = reader.stringAttribute("AXTitle", element, readTimeout).value_or("");
    return text::canonicallyEquivalent(CodexTranscriptExtractor::normalizedText(title), "codex");
}

std::optional<CodexResponseSelectionCaptureReader::ResponseScope> CodexResponseSelectionCaptureReader::responseScope(
    const AXUIElement& owner, const Reader& reader) {
    AXUIElement current = owner;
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
            return ResponseScope{
                .container = *parent,
                .elements = std::vector<AXUIElement>(begin + *user, begin + *end + 1),
                .agentHeading = (*children)[static_cast<size_t>(*agent)],
                .endControl = (*children)[static_cast<size_t>(*end)],
                .ownerIndex = position,
                .endIndex = *end,
                .windowOffset = window.lowerBound,
            };
        }
        current = *parent;
    }
    return std::nullopt;
}

AXIndexRange CodexResponseSelectionCaptureReader::scopeWindowRange(int64_t index, int64_t count) {
    const int64_t upper = std::min(std::max(index - scopeWindowBeforeOwner, int64_t{0}) + scopeWindow, count);
    const int64_t lower = std::max(upper - scopeWindow, int64_t{0});
    return {.lowerBound = lower, .upperBound = upper};
}

std::optional<CodexResponseSelectionCaptureReader::Speaker> CodexResponseSelectionCaptureReader::speakerHeading(
    const AXUIElement& element, const Reader& reader) {
    const auto role = reader.stringAttribute("AXRole", element, readTimeout);
    if (!role || !text::canonicallyEquivalent(*role, "AXHeading")) return std::nullopt;
    const auto heading = firstNonEmptyString({"AXTitle", "AXValue", "AXDescription"}, element, reader);
    if (!heading) return std::nullopt;
    const auto normalized = CodexTranscriptExtractor::normalizedText(*heading);
    if (text::canonicallyEquivalent(normalized, "you said:")) return Speaker::user;
    if (text::canonicallyEquivalent(normalized, "chatgpt said:")) return Speaker::agent;
    return std::nullopt;
}

std::optional<int64_t> CodexResponseSelectionCaptureReader::nearestAgentHeadingIndex(
    int64_t position, const std::vector<AXUIElement>& children, const Reader& reader) {
    for (int64_t index = std::min(position, static_cast<int64_t>(children.size()) - 1); index >= 0; --index) {
        const auto speaker = speakerHeading(children[static_cast<size_t>(index)], reader);
        if (speaker == Speaker::agent) return index;
        if (speaker == Speaker::user) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int64_t> CodexResponseSelectionCaptureReader::nearestUserHeadingIndex(
    int64_t position, const std::vector<AXUIElement>& children, const Reader& reader) {
    if (position < 1) return std::nullopt;
    for (int64_t index = std::min(position, static_cast<int64_t>(children.size())) - 1; index >= 0; --index) {
        if (speakerHeading(children[static_cast<size_t>(index)], reader) == Speaker::user) return index;
    }
    return std::nullopt;
}

std::optional<int64_t> CodexResponseSelectionCaptureReader::responseEndIndex(int64_t position,
                                                                             const std::vector<AXUIElement>& children,
                                                                             const Reader& reader) {
    static constexpr std::array<std::string_view, 3> endControlRoles{"AXButton", "AXCheckBox", "AXPopUpButton"};
    for (int64_t index = std::max(position, int64_t{0}); index < static_cast<int64_t>(children.size()); ++index) {
        const auto& child = children[static_cast<size_t>(index)];
        const auto role = reader.stringAttribute("AXRole", child, readTimeout);
        const bool controlRole =
            role && std::any_of(endControlRoles.begin(), endControlRoles.end(),
                                [&](std::string_view wanted) { return text::canonicallyEquivalent(*role, wanted); });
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

std::optional<std::string> CodexResponseSelectionCaptureReader::firstNonEmptyString(
    std::initializer_list<std::string_view> attributes, const AXUIElement& element, const Reader& reader) {
    for (const auto attribute : attributes) {
        const auto value = reader.stringAttributeResult(attribute, element, readTimeout).availableValue();
        if (!value) continue;
        const auto trimmed = text::trimmingWhiteSpaceAndNewlines(*value);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return std::nullopt;
}

}  // namespace corvaline
