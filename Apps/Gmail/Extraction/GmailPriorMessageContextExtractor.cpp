#include "Apps/Gmail/Extraction/GmailPriorMessageContextExtractor.h"

#include "Apps/Gmail/Extraction/GmailScopedStructureSearch.h"
#include "Platform/Core/UnicodeText.h"
#include "Platform/Network/URLComponents.h"
#include "SurfaceAdapters/Placement/SurfaceRectRules.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <variant>

namespace corvaline {

const std::set<std::string>& GmailPriorMessageContextExtractor::messageContainerClasses() {
    static const std::set<std::string> classes{"h7", "ie", "j23lnd"};
    return classes;
}

const std::set<std::string>& GmailPriorMessageContextExtractor::senderHeadingClasses() {
    static const std::set<std::string> classes{"iw", "gFxsud"};
    return classes;
}

const std::set<std::string>& GmailPriorMessageContextExtractor::chromeMessageBodyClasses() {
    static const std::set<std::string> classes{"a3s", "aiL"};
    return classes;
}

const std::set<std::string>& GmailPriorMessageContextExtractor::safariBodyEndClasses() {
    static const std::set<std::string> classes{"yj6qo", "adL", "WhmR8e", "aoI"};
    return classes;
}

std::optional<SurfaceContextContinuityProof> GmailPriorMessageContextExtractor::conversationContinuityProof(
    std::string_view pageURL) {
    auto text = text::trimmingWhiteSpaceAndNewlines(pageURL);
    if (const auto compose = text.find("?compose="); compose != std::string_view::npos) text = text.substr(0, compose);
    const auto url = URLComponents::parse(text);
    if (!url || !url->host() || text::lowercased(*url->host()) != GmailBrowserURLExtractor::gmailWebHost) {
        return std::nullopt;
    }
    if (!url->fragment()) return std::nullopt;
    std::string_view fragment = *url->fragment();
    fragment = fragment.substr(0, fragment.find('?'));
    std::vector<std::string_view> parts;
    while (!fragment.empty()) {
        const auto slash = fragment.find('/');
        const auto part = fragment.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        fragment = fragment.substr(slash + 1);
    }
    if (parts.size() < 2) return std::nullopt;
    std::string identity = url->path() + "#";
    for (size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) identity += "/";
        identity += parts[index];
    }
    return SurfaceContextContinuityProof{std::move(identity)};
}

namespace {

// Whether the text's first or last character is white space, whatever its encoded length (a
// no-break space, a thin space, an ideographic space, a line separator).
bool startsWithWhiteSpace(std::string_view text) { return text::isWhiteSpaceCharacter(text); }

bool endsWithWhiteSpace(std::string_view text) { return text::isWhiteSpaceCharacter(text::lastGrapheme(text)); }

}  // namespace

std::string GmailPriorMessageContextExtractor::mechanicallyReconstructedBody(
    const std::vector<BodyTextFragment>& fragments) {
    if (fragments.empty()) return {};
    std::string text = fragments.front().text;
    for (size_t index = 1; index < fragments.size(); ++index) {
        const auto& previous = fragments[index - 1];
        const auto& next = fragments[index];
        if (!previous.frame || !next.frame) {
            text += "\n";
        } else {
            const auto& a = *previous.frame;
            const auto& b = *next.frame;
            const double overlap = std::max(0.0, std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y));
            const double smaller = std::min(a.height, b.height);
            const double ratio = smaller >= 1 ? overlap / smaller : overlap;
            if (!(ratio >= 0.55)) {
                text += "\n";
            } else if (!endsWithWhiteSpace(previous.text) && !startsWithWhiteSpace(next.text) &&
                       b.x - (a.x + a.width) > 2) {
                text += " ";
            }
        }
        text += next.text;
    }
    return text;
}

namespace {

using Extractor = GmailPriorMessageContextExtractor;
using Read = Extractor::Read;
using Evidence = Extractor::Evidence;
using Reader = Extractor::Reader;
using BodyTextFragment = Extractor::BodyTextFragment;
using Children = AXChildrenReadResult<AXUIElement>;

constexpr float readTimeout = Extractor::readTimeout;
constexpr int ancestorLimit = Extractor::ancestorLimit;
constexpr auto bodyWalk = Extractor::bodyWalk;

struct NotFound {};
struct Truncated {};
struct ReadFailed {};
struct Found {
    AXUIElement element;
};
struct Search {
    std::variant<Found, NotFound, Truncated, ReadFailed> value;
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    const AXUIElement* found() const {
        const auto* hit = std::get_if<Found>(&value);
        return hit ? &hit->element : nullptr;
    }
};

struct BodyText {
    std::string text;
};
struct BodyEmpty {};
struct UnsupportedStructure {};
struct BodyRead {
    std::variant<BodyText, BodyEmpty, UnsupportedStructure, Truncated, ReadFailed> value;
};

enum class Collection { complete,
                        truncated,
                        readFailed };

Read bodyOutcome(const BodyRead& body, const std::optional<std::string>& sender,
                 const std::optional<SurfaceContextContinuityProof>& proof) {
    const auto unavailable = [&](SurfaceContextUnavailableReason reason) {
        return Read{Evidence::unavailable(SurfaceContextUnavailability{.reason = reason, .continuityProof = proof})};
    };
    if (const auto* text = std::get_if<BodyText>(&body.value)) {
        return Read{Evidence::proven(
            {ContextTextBlock{.text = text->text, .speakerLabel = sender, .displayText = std::nullopt, .proximityRank = 1}},
            SurfaceContextReadProof{proof})};
    }
    if (std::holds_alternative<BodyEmpty>(body.value)) return Read{Evidence::provenEmpty(SurfaceContextReadProof{proof})};
    if (std::holds_alternative<UnsupportedStructure>(body.value)) {
        return unavailable(SurfaceContextUnavailableReason::unsupportedStructure);
    }
    return unavailable(SurfaceContextUnavailableReason::readFailed);
}

Search messageContainer(const AXUIElement& body, const Reader& reader) {
    AXUIElement current = body;
    for (int ancestor = 0; ancestor <= ancestorLimit; ++ancestor) {
        const auto parent = reader.elementAttribute("AXParent", current, readTimeout);
        if (!parent) return {NotFound{}};
        if (ancestor == ancestorLimit) return {Truncated{}};
        if (GmailScopedStructureSearch::hasClasses(Extractor::messageContainerClasses(), *parent, reader)) {
            return {Found{*parent}};
        }
        const auto role = reader.stringAttribute("AXRole", *parent, readTimeout);
        if (role == std::optional<std::string>("AXWebArea") || role == std::optional<std::string>("AXWindow")) {
            return {NotFound{}};
        }
        current = *parent;
    }
    return {Truncated{}};
}

Search firstDescendant(const AXUIElement& element, const Reader& reader, int depth, int& visited,
                       const std::function<bool(const AXUIElement&)>& matches) {
    if (bodyWalk.exhausted(depth, visited)) return {Truncated{}};
    ++visited;
    if (matches(element)) return {Found{element}};
    const auto children = reader.childrenResult(element, readTimeout);
    if (children.is<Children::NoValue>()) return {NotFound{}};
    const auto* available = children.as<Children::Available>();
    if (!available) return {ReadFailed{}};
    const auto& items = available->value;
    for (size_t index = 0; index < bodyWalk.taken(items.size()); ++index) {
        auto outcome = firstDescendant(items[index], reader, depth + 1, visited, matches);
        if (!outcome.is<NotFound>()) return outcome;
    }
    if (bodyWalk.tooWide(items.size())) return {Truncated{}};
    return {NotFound{}};
}

std::optional<SuggestionRect> usableFrame(const AXUIElement& element, const Reader& reader) {
    const auto frame = reader.frame(element, readTimeout);
    if (!frame) return std::nullopt;
    const auto rect = suggestionRect(*frame);
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height) || rect.width < 0 || !(rect.height > 0)) {
        return std::nullopt;
    }
    return rect;
}

Collection collectStaticText(const AXUIElement& element, const Reader& reader, int depth, int& visited,
                             std::vector<BodyTextFragment>& fragments) {
    if (bodyWalk.exhausted(depth, visited)) return Collection::truncated;
    ++visited;
    if (reader.stringAttribute("AXRole", element, readTimeout) == std::optional<std::string>("AXStaticText")) {
        auto value = reader.stringAttribute("AXValue", element, readTimeout);
        if (value && !value->empty()) {
            fragments.push_back({.text = std::move(*value), .frame = usableFrame(element, reader)});
            return Collection::complete;
        }
    }
    const auto children = reader.childrenResult(element, readTimeout);
    if (children.is<Children::NoValue>()) return Collection::complete;
    const auto* available = children.as<Children::Available>();
    if (!available) return Collection::readFailed;
    const auto& items = available->value;
    for (size_t index = 0; index < bodyWalk.taken(items.size()); ++index) {
        const auto outcome = collectStaticText(items[index], reader, depth + 1, visited, fragments);
        if (outcome != Collection::complete) return outcome;
    }
    return bodyWalk.tooWide(items.size()) ? Collection::truncated : Collection::complete;
}

BodyRead collected(Collection collection, const std::vector<BodyTextFragment>& fragments) {
    if (collection == Collection::truncated) return {Truncated{}};
    if (collection == Collection::readFailed) return {ReadFailed{}};
    auto text = Extractor::mechanicallyReconstructedBody(fragments);
    if (text.empty()) return {BodyEmpty{}};
    return {BodyText{std::move(text)}};
}

BodyRead textBody(const AXUIElement& element, const Reader& reader) {
    std::vector<BodyTextFragment> fragments;
    int visited = 0;
    const auto collection = collectStaticText(element, reader, 0, visited, fragments);
    return collected(collection, fragments);
}

BodyRead chromeBody(const AXUIElement& container, const Reader& reader) {
    int visited = 0;
    const auto body = firstDescendant(container, reader, 0, visited, [&](const AXUIElement& element) {
        return GmailScopedStructureSearch::hasClasses(Extractor::chromeMessageBodyClasses(), element, reader);
    });
    if (body.is<NotFound>()) return {UnsupportedStructure{}};
    if (body.is<Truncated>()) return {Truncated{}};
    if (body.is<ReadFailed>()) return {ReadFailed{}};
    return textBody(*body.found(), reader);
}

BodyRead safariBody(const AXUIElement& container, const Reader& reader) {
    const auto children = reader.childrenResult(container, readTimeout);
    if (children.is<Children::NoValue>()) return {UnsupportedStructure{}};
    const auto* available = children.as<Children::Available>();
    if (!available) return {ReadFailed{}};
    const auto& items = available->value;
    if (bodyWalk.tooWide(items.size())) return {Truncated{}};
    std::optional<size_t> start;
    std::optional<size_t> end;
    for (size_t index = 0; index < items.size(); ++index) {
        const auto classes = GmailScopedStructureSearch::domClasses(items[index], reader);
        if (!start) {
            if (classes.count("aHl")) start = index;
            continue;
        }
        bool ends = false;
        for (const auto& domClass : Extractor::safariBodyEndClasses()) ends = ends || classes.count(domClass);
        if (ends) {
            end = index;
            break;
        }
    }
    if (!start || !end) return {UnsupportedStructure{}};
    std::vector<BodyTextFragment> fragments;
    int visited = 0;
    for (size_t index = *start + 1; index < *end; ++index) {
        const auto collection = collectStaticText(items[index], reader, 0, visited, fragments);
        if (collection != Collection::complete) return collected(collection, fragments);
    }
    return collected(Collection::complete, fragments);
}

}  // namespace

Extractor::Read Extractor::extract(const GmailFocusedEditableFinder::FocusedEditableCandidate& candidate,
                                   GmailBrowserKind browserKind, GmailComposerOwnershipProof ownership,
                                   GmailResponseModeProof responseMode,
                                   const std::optional<GmailComposeStructureExtractor::ChromeDirectChildrenRead>&
                                       chromeDirectChildren,
                                   const Reader& reader) {
    const auto proof = continuityProof(candidate);
    const auto unavailable = [&](SurfaceContextUnavailableReason reason) {
        return Read{Evidence::unavailable(SurfaceContextUnavailability{.reason = reason, .continuityProof = proof})};
    };
    if (ownership == GmailComposerOwnershipProof::standaloneNewMessage) {
        return Read{Evidence::provenEmpty(SurfaceContextReadProof{proof})};
    }
    if (ownership == GmailComposerOwnershipProof::unknown) {
        return unavailable(SurfaceContextUnavailableReason::unsupportedStructure);
    }
    if (browserKind == GmailBrowserKind::chrome && responseMode == GmailResponseModeProof::forward &&
        chromeDirectChildren &&
        chromeDirectChildren->availability == GmailComposeStructureExtractor::ReadAvailability::available) {
        for (const auto& child : chromeDirectChildren->evidence) {
            if (!child.isQuotedBoundary()) continue;
            return bodyOutcome(textBody(child.element, reader), std::nullopt, proof);
        }
    }
    auto container = messageContainer(candidate.element, reader);
    if (container.is<NotFound>() && proof) {
        const auto search = GmailScopedStructureSearch::nearestUniqueSiblingDescendant(
            candidate.element, reader, [&](const AXUIElement& element) {
                return GmailScopedStructureSearch::hasClasses(messageContainerClasses(), element, reader);
            });
        if (const auto* found = search.found()) {
            container = Search{Found{*found}};
        } else if (search.is<GmailScopedStructureSearch::Result::Truncated>()) {
            container = Search{Truncated{}};
        } else if (search.is<GmailScopedStructureSearch::Result::ReadFailed>()) {
            container = Search{ReadFailed{}};
        }
    }
    const auto* found = container.found();
    if (!found) {
        return unavailable(container.is<NotFound>() ? SurfaceContextUnavailableReason::unsupportedStructure
                                                    : SurfaceContextUnavailableReason::readFailed);
    }
    const auto body = browserKind == GmailBrowserKind::safari ? safariBody(*found, reader) : chromeBody(*found, reader);
    if (!std::holds_alternative<BodyText>(body.value)) return bodyOutcome(body, std::nullopt, proof);
    int visited = 0;
    const auto heading = firstDescendant(*found, reader, 0, visited, [&](const AXUIElement& element) {
        return reader.stringAttribute("AXRole", element, readTimeout) == std::optional<std::string>("AXHeading") &&
               GmailScopedStructureSearch::hasClasses(senderHeadingClasses(), element, reader);
    });
    std::optional<std::string> sender;
    if (const auto* senderHeading = heading.found()) {
        auto label = reader.stringAttribute("AXTitle", *senderHeading, readTimeout);
        if (!label) label = reader.stringAttribute("AXValue", *senderHeading, readTimeout);
        if (label && !label->empty()) sender = std::move(label);
    } else if (!heading.is<NotFound>()) {
        return unavailable(SurfaceContextUnavailableReason::readFailed);
    }
    return bodyOutcome(body, sender, proof);
}

}  // namespace corvaline
