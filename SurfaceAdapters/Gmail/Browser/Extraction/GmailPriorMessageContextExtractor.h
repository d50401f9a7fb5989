#pragma once

// The message a Gmail reply answers, read next to the composer (or, for a forward in Chrome,
// the forwarded text inside the body itself), and the identity of the open conversation taken
// from the page URL, which ties the evidence to one thread. Searches are bounded: depth 34,
// 1600 nodes, 220 children per node, 28 ancestors.

#include "Accessibility/AXReading.h"
#include "SurfaceAdapters/Common/Reading/AXTreeWalkBounds.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailBrowserURLExtractor.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailComposeStructureExtractor.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailFocusedEditableFinder.h"
#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailScopedStructureSearch.h"
#include "SurfaceProductContracts/Common/ContextTextBlock.h"
#include "SurfaceProductContracts/Common/SurfaceContextEvidence.h"
#include "SurfaceProductContracts/Gmail/GmailSurfaceProductContract.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvaline {

class GmailPriorMessageContextExtractor final {
public:
    GmailPriorMessageContextExtractor() = delete;

    static constexpr float readTimeout = 0.02f;
    // Each search and text collection below the message container.
    static constexpr AXTreeWalkBounds bodyWalk{.depthLimit = 34, .nodeBudget = 1600, .childCap = 220};
    static constexpr int ancestorLimit = 28;

    using Evidence = SurfaceContextEvidence<std::vector<ContextTextBlock>>;

    struct Read {
        Evidence evidence;
        bool operator==(const Read&) const = default;
    };

    struct BodyTextFragment {
        std::string text;
        std::optional<SuggestionRect> frame{};
    };

    static const std::set<std::string>& messageContainerClasses();
    static const std::set<std::string>& senderHeadingClasses();
    static const std::set<std::string>& chromeMessageBodyClasses();
    static const std::set<std::string>& safariBodyEndClasses();

    // "<path>#<mailbox>/<conversation>" of a Gmail page showing one conversation; absent for a
    // mailbox list, another host or an unparsable URL. A "?compose=" query is ignored.
    static std::optional<SurfaceContextContinuityProof> conversationContinuityProof(std::string_view pageURL);

    template <class Element>
    static std::optional<SurfaceContextContinuityProof> continuityProof(
        const GmailFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate) {
        return conversationContinuityProof(candidate.pageURL);
    }

    // Fragments in order: a line feed between fragments on different lines (or without frames),
    // a space between ones on one line with a visible gap and no white space of their own.
    static std::string mechanicallyReconstructedBody(const std::vector<BodyTextFragment>& fragments);

    template <class Element>
    static Read extract(const GmailFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
                        GmailBrowserKind browserKind, GmailComposerOwnershipProof ownership,
                        GmailResponseModeProof responseMode,
                        const std::optional<GmailComposeStructureExtractor::ChromeDirectChildrenRead>&
                            chromeDirectChildren,
                        const AXReading<Element>& reader) {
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
        if (container.template is<NotFound>() && proof) {
            const auto search = GmailScopedStructureSearch::nearestUniqueSiblingDescendant(
                candidate.element, reader, [&](const Element& element) {
                    return GmailScopedStructureSearch::hasClasses(messageContainerClasses(), element, reader);
                });
            if (const auto* found = search.found()) {
                container = Search<Element>{Found<Element>{*found}};
            } else if (search.template is<GmailScopedStructureSearch::Result::Truncated>()) {
                container = Search<Element>{Truncated{}};
            } else if (search.template is<GmailScopedStructureSearch::Result::ReadFailed>()) {
                container = Search<Element>{ReadFailed{}};
            }
        }
        const auto* found = container.found();
        if (!found) {
            return unavailable(container.template is<NotFound>() ? SurfaceContextUnavailableReason::unsupportedStructure
                                                                 : SurfaceContextUnavailableReason::readFailed);
        }
        const auto body = browserKind == GmailBrowserKind::safari ? safariBody(*found, reader) : chromeBody(*found, reader);
        if (!std::holds_alternative<BodyText>(body.value)) return bodyOutcome(body, std::nullopt, proof);
        int visited = 0;
        const auto heading = firstDescendant<Element>(*found, reader, 0, visited, [&](const Element& element) {
            return reader.stringAttribute("AXRole", element, readTimeout) == std::optional<std::string>("AXHeading") &&
                   GmailScopedStructureSearch::hasClasses(senderHeadingClasses(), element, reader);
        });
        std::optional<std::string> sender;
        if (const auto* senderHeading = heading.found()) {
            auto label = reader.stringAttribute("AXTitle", *senderHeading, readTimeout);
            if (!label) label = reader.stringAttribute("AXValue", *senderHeading, readTimeout);
            if (label && !label->empty()) sender = std::move(label);
        } else if (!heading.template is<NotFound>()) {
            return unavailable(SurfaceContextUnavailableReason::readFailed);
        }
        return bodyOutcome(body, sender, proof);
    }

private:
    struct NotFound {};
    struct Truncated {};
    struct ReadFailed {};
    template <class Element>
    struct Found {
        Element element;
    };
    template <class Element>
    struct Search {
        std::variant<Found<Element>, NotFound, Truncated, ReadFailed> value;
        template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
        const Element* found() const {
            const auto* hit = std::get_if<Found<Element>>(&value);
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

    enum class Collection { complete, truncated, readFailed };

    static Read bodyOutcome(const BodyRead& body, const std::optional<std::string>& sender,
                            const std::optional<SurfaceContextContinuityProof>& proof);

    template <class Element>
    static Search<Element> messageContainer(const Element& body, const AXReading<Element>& reader) {
        Element current = body;
        for (int ancestor = 0; ancestor <= ancestorLimit; ++ancestor) {
            const auto parent = reader.elementAttribute("AXParent", current, readTimeout);
            if (!parent) return {NotFound{}};
            if (ancestor == ancestorLimit) return {Truncated{}};
            if (GmailScopedStructureSearch::hasClasses(messageContainerClasses(), *parent, reader)) {
                return {Found<Element>{*parent}};
            }
            const auto role = reader.stringAttribute("AXRole", *parent, readTimeout);
            if (role == std::optional<std::string>("AXWebArea") || role == std::optional<std::string>("AXWindow")) {
                return {NotFound{}};
            }
            current = *parent;
        }
        return {Truncated{}};
    }

    template <class Element>
    static Search<Element> firstDescendant(const Element& element, const AXReading<Element>& reader, int depth,
                                           int& visited, const std::function<bool(const Element&)>& matches) {
        if (bodyWalk.exhausted(depth, visited)) return {Truncated{}};
        ++visited;
        if (matches(element)) return {Found<Element>{element}};
        const auto children = reader.childrenResult(element, readTimeout);
        if (children.template is<typename AXChildrenReadResult<Element>::NoValue>()) return {NotFound{}};
        const auto* available = children.template as<typename AXChildrenReadResult<Element>::Available>();
        if (!available) return {ReadFailed{}};
        const auto& items = available->value;
        for (size_t index = 0; index < bodyWalk.taken(items.size()); ++index) {
            auto outcome = firstDescendant(items[index], reader, depth + 1, visited, matches);
            if (!outcome.template is<NotFound>()) return outcome;
        }
        if (bodyWalk.tooWide(items.size())) return {Truncated{}};
        return {NotFound{}};
    }

    template <class Element>
    static Collection collectStaticText(const Element& element, const AXReading<Element>& reader, int depth,
                                        int& visited, std::vector<BodyTextFragment>& fragments) {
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
        if (children.template is<typename AXChildrenReadResult<Element>::NoValue>()) return Collection::complete;
        const auto* available = children.template as<typename AXChildrenReadResult<Element>::Available>();
        if (!available) return Collection::readFailed;
        const auto& items = available->value;
        for (size_t index = 0; index < bodyWalk.taken(items.size()); ++index) {
            const auto outcome = collectStaticText(items[index], reader, depth + 1, visited, fragments);
            if (outcome != Collection::complete) return outcome;
        }
        return bodyWalk.tooWide(items.size()) ? Collection::truncated : Collection::complete;
    }

    template <class Element>
    static std::optional<SuggestionRect> usableFrame(const Element& element, const AXReading<Element>& reader) {
        const auto frame = reader.frame(element, readTimeout);
        if (!frame) return std::nullopt;
        const auto rect = suggestionRect(*frame);
        if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
            !std::isfinite(rect.height) || rect.width < 0 || !(rect.height > 0)) {
            return std::nullopt;
        }
        return rect;
    }

    static BodyRead collected(Collection collection, const std::vector<BodyTextFragment>& fragments) {
        if (collection == Collection::truncated) return {Truncated{}};
        if (collection == Collection::readFailed) return {ReadFailed{}};
        auto text = mechanicallyReconstructedBody(fragments);
        if (text.empty()) return {BodyEmpty{}};
        return {BodyText{std::move(text)}};
    }

    template <class Element>
    static BodyRead textBody(const Element& element, const AXReading<Element>& reader) {
        std::vector<BodyTextFragment> fragments;
        int visited = 0;
        const auto collection = collectStaticText(element, reader, 0, visited, fragments);
        return collected(collection, fragments);
    }

    template <class Element>
    static BodyRead chromeBody(const Element& container, const AXReading<Element>& reader) {
        int visited = 0;
        const auto body = firstDescendant<Element>(container, reader, 0, visited, [&](const Element& element) {
            return GmailScopedStructureSearch::hasClasses(chromeMessageBodyClasses(), element, reader);
        });
        if (body.template is<NotFound>()) return {UnsupportedStructure{}};
        if (body.template is<Truncated>()) return {Truncated{}};
        if (body.template is<ReadFailed>()) return {ReadFailed{}};
        return textBody(*body.found(), reader);
    }

    template <class Element>
    static BodyRead safariBody(const Element& container, const AXReading<Element>& reader) {
        const auto children = reader.childrenResult(container, readTimeout);
        if (children.template is<typename AXChildrenReadResult<Element>::NoValue>()) return {UnsupportedStructure{}};
        const auto* available = children.template as<typename AXChildrenReadResult<Element>::Available>();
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
            for (const auto& domClass : safariBodyEndClasses()) ends = ends || classes.count(domClass);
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
};

}  // namespace corvaline
