#pragma once

// The message bodies visible above Slack's focused composer, who wrote each one, nearest first
// ranked and listed top to bottom. Reads fail closed: a failed read or an unfamiliar structure in
// the context area makes the whole context unavailable. Main thread; one shared budget of nodes
// for the walk and every message read in it.

#include "Accessibility/AXReading.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Slack/NativeMac/Context/SlackContextScopeResolver.h"
#include "SurfaceAdapters/Slack/NativeMac/Context/SlackContextTextBlock.h"
#include "SurfaceAdapters/Slack/NativeMac/Support/SlackDOMClasses.h"
#include "SurfaceAdapters/Slack/NativeMac/Support/SlackFrameGeometry.h"
#include "SurfaceAdapters/Slack/NativeMac/Support/SlackStableOrder.h"
#include "SurfaceProductContracts/Common/SurfaceContextEvidence.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvaline {

class SlackContextTextExtractor final {
public:
    SlackContextTextExtractor() = delete;

    static constexpr float treeTimeout = 0.02f;
    static constexpr float contentTimeout = 0.05f;
    static constexpr int walkDepthLimit = 63;
    static constexpr int nodeBudget = 3000;
    static constexpr size_t walkChildCap = 512;
    static constexpr size_t blockLimit = 120;
    static constexpr size_t messageChildLimit = 128;
    static constexpr int messageDepthLimit = 11;
    static constexpr int messageNodeLimit = 256;
    static constexpr int authorLookBack = 120;
    static constexpr size_t listRowLimit = 512;

    using Evidence = SurfaceContextEvidence<std::vector<SlackContextTextBlock>>;

    template <class Element>
    static Evidence extract(const SlackFocusedEditableFinder::FocusedEditableCandidate<Element>& candidate,
                            const AXReading<Element>& reader) {
        const auto unavailable = [](SurfaceContextUnavailableReason reason) {
            return Evidence::unavailable(SurfaceContextUnavailability{.reason = reason});
        };
        const auto scope = SlackContextScopeResolver::resolve(candidate, reader);
        if (!scope) return unavailable(SurfaceContextUnavailableReason::sourceMissing);
        Walk<Element> walk{.reader = reader, .composeFrame = candidate.frame, .scope = *scope};
        const auto outcome = collectContextText(scope->root, walk, 0);
        if (outcome.kind == Outcome::failed) return unavailable(outcome.reason);

        const auto& compose = candidate.frame;
        auto blocks = std::move(walk.blocks);
        const bool complete = outcome.kind == Outcome::complete && blocks.size() <= blockLimit;
        slackStableSort(blocks, [&](const Unranked& a, const Unranked& b) { return nearer(a, b, compose); });
        if (blocks.size() > blockLimit) blocks.resize(blockLimit);
        std::vector<SlackContextTextBlock> ranked;
        ranked.reserve(blocks.size());
        for (auto& block : blocks) {
            ranked.push_back(SlackContextTextBlock{.rawTextFragments = std::move(block.rawTextFragments),
                                                   .authorEvidence = std::move(block.authorEvidence),
                                                   .frame = block.frame,
                                                   .proximityRank = static_cast<int64_t>(ranked.size() + 1)});
        }
        slackStableSort(ranked, [](const SlackContextTextBlock& a, const SlackContextTextBlock& b) {
            return readsBefore(a.frame, b.frame);
        });

        if (!ranked.empty()) {
            if (complete) return Evidence::proven(std::move(ranked), SurfaceContextReadProof{});
            return Evidence::partial(std::move(ranked), SurfaceContextReadProof{},
                                     SurfaceContextOmission::leadingFactsOutsideReadCapacity);
        }
        if (!complete) return unavailable(SurfaceContextUnavailableReason::readFailed);
        if (walk.sawUnclassifiedVisibleText) return unavailable(SurfaceContextUnavailableReason::unsupportedStructure);
        return Evidence::provenEmpty(SurfaceContextReadProof{});
    }

    // The first text of "AXValue", "AXTitle", "AXDescription" that is not blank, untrimmed.
    struct TextRead {
        enum class Kind { text, nothing, failed } kind = Kind::nothing;
        std::string text{};
    };
    template <class Element>
    static TextRead inlineVisibleText(const Element& element, const AXReading<Element>& reader) {
        for (const auto attribute : {"AXValue", "AXTitle", "AXDescription"}) {
            const auto read = reader.stringAttributeResult(attribute, element, contentTimeout);
            if (read.template is<AXStringReadResult::Failure>()) return {TextRead::Kind::failed};
            if (const auto* value = read.template as<AXStringReadResult::Available>()) {
                if (!text::trimmingWhiteSpaceAndNewlines(value->value).empty()) {
                    return {TextRead::Kind::text, value->value};
                }
            }
        }
        return {};
    }

private:
    enum class Outcome { complete, truncated, failed };
    struct TraversalOutcome {
        Outcome kind = Outcome::complete;
        SurfaceContextUnavailableReason reason = SurfaceContextUnavailableReason::readFailed;
        static TraversalOutcome complete() { return {}; }
        static TraversalOutcome truncated() { return {Outcome::truncated}; }
        static TraversalOutcome failed(SurfaceContextUnavailableReason reason) { return {Outcome::failed, reason}; }
    };

    struct Unranked {
        std::vector<std::string> rawTextFragments;
        SlackContextAuthorEvidence authorEvidence;
        SuggestionRect frame;
    };

    template <class Element>
    struct Walk {
        const AXReading<Element>& reader;
        SuggestionRect composeFrame;
        SlackContextScope<Element> scope;
        int visitedNodeCount = 0;
        std::set<std::string> seenBlockKeys{};
        bool sawUnclassifiedVisibleText = false;
        std::vector<Unranked> blocks{};
    };

    // An author read: evidence, a signal that the owner is a compact continuation, or a failure.
    struct AuthorRead {
        enum class Kind { evidence, compactSignal, failed } kind = Kind::evidence;
        SlackContextAuthorEvidence evidence = SlackContextAuthorEvidence::unresolved();
        SurfaceContextUnavailableReason reason = SurfaceContextUnavailableReason::readFailed;
        static AuthorRead of(SlackContextAuthorEvidence evidence) { return {Kind::evidence, std::move(evidence)}; }
        static AuthorRead unresolved() { return {}; }
        static AuthorRead compactSignal() { return {Kind::compactSignal}; }
        static AuthorRead failed(SurfaceContextUnavailableReason reason) {
            return {Kind::failed, SlackContextAuthorEvidence::unresolved(), reason};
        }
    };

    template <class Element>
    static TraversalOutcome collectContextText(const Element& node, Walk<Element>& walk, int depth) {
        const auto& reader = walk.reader;
        if (depth > walkDepthLimit || walk.visitedNodeCount >= nodeBudget) {
            return TraversalOutcome::failed(SurfaceContextUnavailableReason::readFailed);
        }
        ++walk.visitedNodeCount;
        const auto frame = SlackFrameGeometry::frame(reader.frame(node, contentTimeout));
        if (isContainedByExcludedFrame(frame, walk.scope.excludedFrames)) return TraversalOutcome::complete();
        const bool excluded = isExcluded(frame, walk.scope.excludedFrames);
        const auto roleRead = reader.stringAttributeResult("AXRole", node, contentTimeout);
        if (roleRead.template is<AXStringReadResult::Failure>()) {
            return TraversalOutcome::failed(SurfaceContextUnavailableReason::readFailed);
        }
        const auto role = roleRead.availableValue();
        const auto& compose = walk.composeFrame;
        const auto& frameScope = walk.scope.frameScope;

        if (role == std::optional<std::string>("AXGroup") &&
            SlackContextTextEligibility::isMessageBodyContainer(node, reader)) {
            if (excluded) return TraversalOutcome::complete();
            if (!frame) return TraversalOutcome::failed(SurfaceContextUnavailableReason::readFailed);
            if (!SlackContextScopeResolver::contextFrameContains(frame, compose, frameScope)) {
                return TraversalOutcome::complete();
            }
            std::vector<std::string> fragments;
            if (const auto read = renderedRichMessage(node, walk, fragments); read.kind != Outcome::complete) {
                return read;
            }
            if (fragments.empty()) return TraversalOutcome::complete();
            auto author = messageAuthorEvidence(node, reader);
            if (author.kind == AuthorRead::Kind::failed) return TraversalOutcome::failed(author.reason);
            Unranked block{.rawTextFragments = std::move(fragments),
                           .authorEvidence = std::move(author.evidence),
                           .frame = *frame};
            if (walk.seenBlockKeys.insert(blockKey(block)).second) walk.blocks.push_back(std::move(block));
            return TraversalOutcome::complete();
        }

        if (role == std::optional<std::string>("AXStaticText") && frame && !excluded &&
            SlackContextScopeResolver::contextFrameContains(frame, compose, frameScope)) {
            const auto text = inlineVisibleText(node, reader);
            if (text.kind == TextRead::Kind::failed) {
                return TraversalOutcome::failed(SurfaceContextUnavailableReason::readFailed);
            }
            // Only that some was seen: loose text is never kept.
            if (text.kind == TextRead::Kind::text) walk.sawUnclassifiedVisibleText = true;
        }

        const auto children = reader.childrenResult(node, treeTimeout);
        using Children = AXChildrenReadResult<Element>;
        if (children.template is<typename Children::Failure>()) {
            return TraversalOutcome::failed(SurfaceContextUnavailableReason::readFailed);
        }
        const auto* available = children.template as<typename Children::Available>();
        if (!available) {
            return role && isKnownContextLeafRole(*role)
                       ? TraversalOutcome::complete()
                       : TraversalOutcome::failed(SurfaceContextUnavailableReason::unsupportedStructure);
        }
        const auto& items = available->value;
        // Past the cap the rows nearest the composer, the last ones, are kept.
        const size_t start = items.size() > walkChildCap ? items.size() - walkChildCap : 0;
        auto result = start > 0 ? TraversalOutcome::truncated() : TraversalOutcome::complete();
        for (size_t position = start; position < items.size(); ++position) {
            const auto child = collectContextText(items[position], walk, depth + 1);
            if (child.kind == Outcome::failed) return child;
            if (child.kind == Outcome::truncated) result = TraversalOutcome::truncated();
        }
        return result;
    }

    static bool isKnownContextLeafRole(const std::string& role) {
        for (const auto known : {"AXStaticText", "AXImage", "AXButton", "AXCheckBox", "AXRadioButton",
                                 "AXPopUpButton", "AXTextField", "AXTextArea", "AXHeading", "AXLink",
                                 "AXListMarker"}) {
            if (role == known) return true;
        }
        return false;
    }

    static bool isExcluded(const std::optional<SuggestionRect>& frame, const std::vector<SuggestionRect>& excluded) {
        if (!frame) return false;
        for (const auto& region : excluded) {
            if (SlackFrameGeometry::containsMidpoint(region, *frame) &&
                SlackFrameGeometry::overlapsHorizontallyByHalf(region, *frame)) {
                return true;
            }
        }
        return false;
    }

    static bool isContainedByExcludedFrame(const std::optional<SuggestionRect>& frame,
                                           const std::vector<SuggestionRect>& excluded) {
        using G = SlackFrameGeometry;
        if (!frame) return false;
        for (const auto& region : excluded) {
            if (G::minX(*frame) >= G::minX(region) && G::minY(*frame) >= G::minY(region) &&
                G::maxX(*frame) <= G::maxX(region) && G::maxY(*frame) <= G::maxY(region) &&
                G::overlapsHorizontallyByHalf(region, *frame)) {
                return true;
            }
        }
        return false;
    }

    // The fragments of one message body; none for a message without text (an image alone).
    template <class Element>
    static TraversalOutcome renderedRichMessage(const Element& body, Walk<Element>& walk,
                                                std::vector<std::string>& fragments) {
        const auto children = walk.reader.childrenResult(body, treeTimeout);
        using Children = AXChildrenReadResult<Element>;
        if (children.template is<typename Children::NoValue>()) {
            return TraversalOutcome::failed(SurfaceContextUnavailableReason::unsupportedStructure);
        }
        const auto* available = children.template as<typename Children::Available>();
        if (!available || available->value.size() > messageChildLimit) {
            return TraversalOutcome::failed(SurfaceContextUnavailableReason::readFailed);
        }
        int messageNodeCount = 0;
        for (const auto& child : available->value) {
            const auto outcome = collectRichMessageFragments(child, walk, 0, messageNodeCount, fragments);
            if (outcome.kind != Outcome::complete) return outcome;
        }
        return TraversalOutcome::complete();
    }

    template <class Element>
    static TraversalOutcome appendInlineText(const Element& node, const AXReading<Element>& reader,
                                             std::vector<std::string>& fragments) {
        auto text = inlineVisibleText(node, reader);
        switch (text.kind) {
            case TextRead::Kind::failed: return TraversalOutcome::failed(SurfaceContextUnavailableReason::readFailed);
            case TextRead::Kind::nothing:
                return TraversalOutcome::failed(SurfaceContextUnavailableReason::unsupportedStructure);
            case TextRead::Kind::text: fragments.push_back(std::move(text.text)); break;
        }
        return TraversalOutcome::complete();
    }

    template <class Element>
    static TraversalOutcome collectRichMessageFragments(const Element& node, Walk<Element>& walk, int depth,
                                                        int& messageNodeCount, std::vector<std::string>& fragments) {
        const auto& reader = walk.reader;
        if (depth > messageDepthLimit || walk.visitedNodeCount >= nodeBudget || messageNodeCount >= messageNodeLimit) {
            return TraversalOutcome::failed(SurfaceContextUnavailableReason::readFailed);
        }
        ++walk.visitedNodeCount;
        ++messageNodeCount;
        const auto roleRead = reader.stringAttributeResult("AXRole", node, contentTimeout);
        if (roleRead.template is<AXStringReadResult::Failure>()) {
            return TraversalOutcome::failed(SurfaceContextUnavailableReason::readFailed);
        }
        const auto role = roleRead.availableValue();
        if (!role) return TraversalOutcome::failed(SurfaceContextUnavailableReason::unsupportedStructure);
        if (*role == "AXStaticText") return appendInlineText(node, reader, fragments);
        if (*role == "AXImage") return TraversalOutcome::complete();

        const bool isLink = *role == "AXLink";
        const auto children = reader.childrenResult(node, treeTimeout);
        using Children = AXChildrenReadResult<Element>;
        if (children.template is<typename Children::Failure>()) {
            return TraversalOutcome::failed(SurfaceContextUnavailableReason::readFailed);
        }
        const auto* available = children.template as<typename Children::Available>();
        if (available && available->value.size() > messageChildLimit) {
            return TraversalOutcome::failed(SurfaceContextUnavailableReason::readFailed);
        }
        if (!available || available->value.empty()) {
            if (isLink) return appendInlineText(node, reader, fragments);
            return TraversalOutcome::failed(SurfaceContextUnavailableReason::unsupportedStructure);
        }
        const size_t before = fragments.size();
        for (const auto& child : available->value) {
            const auto outcome = collectRichMessageFragments(child, walk, depth + 1, messageNodeCount, fragments);
            if (outcome.kind != Outcome::complete) return outcome;
        }
        if (isLink && fragments.size() == before) {
            auto text = inlineVisibleText(node, reader);
            if (text.kind == TextRead::Kind::failed) {
                return TraversalOutcome::failed(SurfaceContextUnavailableReason::readFailed);
            }
            if (text.kind == TextRead::Kind::text) fragments.push_back(std::move(text.text));
        }
        return TraversalOutcome::complete();
    }

    template <class Element>
    static AuthorRead messageAuthorEvidence(const Element& body, const AXReading<Element>& reader) {
        const auto owner = reader.elementAttribute("AXParent", body, treeTimeout);
        if (!owner || !SlackDOMClasses::hasClass(*owner, SlackDOMClasses::messageOwner, reader)) {
            return AuthorRead::unresolved();
        }
        auto direct = directOwnerEvidence(*owner, reader);
        if (direct.kind != AuthorRead::Kind::compactSignal) return direct;
        return compactContinuationEvidence(*owner, authorLookBack, reader);
    }

    template <class Element>
    static AuthorRead directOwnerEvidence(const Element& owner, const AXReading<Element>& reader) {
        const auto children = reader.childrenResult(owner, treeTimeout);
        using Children = AXChildrenReadResult<Element>;
        if (children.template is<typename Children::NoValue>()) return AuthorRead::unresolved();
        const auto* available = children.template as<typename Children::Available>();
        if (!available || available->value.size() > messageChildLimit) {
            return AuthorRead::failed(SurfaceContextUnavailableReason::readFailed);
        }
        std::vector<std::string> senders;
        int compactMarkers = 0;
        for (const auto& child : available->value) {
            const auto classes = reader.stringListAttribute("AXDOMClassList", child, contentTimeout);
            if (!classes) return AuthorRead::unresolved();
            if (SlackDOMClasses::contains(*classes, SlackDOMClasses::senderButton)) {
                auto text = inlineVisibleText(child, reader);
                if (text.kind == TextRead::Kind::failed) {
                    return AuthorRead::failed(SurfaceContextUnavailableReason::readFailed);
                }
                if (text.kind == TextRead::Kind::nothing) return AuthorRead::unresolved();
                senders.push_back(std::move(text.text));
            }
            if (SlackDOMClasses::contains(*classes, SlackDOMClasses::compactMarker)) ++compactMarkers;
        }
        if (senders.size() == 1 && compactMarkers == 0) {
            return AuthorRead::of(SlackContextAuthorEvidence::explicit_(std::move(senders)));
        }
        if (senders.empty() && compactMarkers == 1) return AuthorRead::compactSignal();
        return AuthorRead::unresolved();
    }

    // Follows the virtual list up to the nearest message that names its sender.
    template <class Element>
    static AuthorRead compactContinuationEvidence(const Element& compactOwner, int remainingPredecessors,
                                                  const AXReading<Element>& reader) {
        Element owner = compactOwner;
        for (int remaining = remainingPredecessors; remaining > 0; --remaining) {
            const auto hover = reader.elementAttribute("AXParent", owner, treeTimeout);
            if (!hover || !SlackDOMClasses::hasClass(*hover, SlackDOMClasses::messageHover, reader)) {
                return AuthorRead::unresolved();
            }
            const auto row = reader.elementAttribute("AXParent", *hover, treeTimeout);
            if (!row || !SlackDOMClasses::hasClass(*row, SlackDOMClasses::listRow, reader)) {
                return AuthorRead::unresolved();
            }
            const auto list = reader.elementAttribute("AXParent", *row, treeTimeout);
            if (!list) return AuthorRead::unresolved();
            const auto rows = reader.childrenResult(*list, treeTimeout);
            using Children = AXChildrenReadResult<Element>;
            if (rows.template is<typename Children::NoValue>()) return AuthorRead::unresolved();
            const auto* available = rows.template as<typename Children::Available>();
            if (!available || available->value.size() > listRowLimit) {
                return AuthorRead::failed(SurfaceContextUnavailableReason::readFailed);
            }
            const auto& items = available->value;
            size_t position = 0;
            while (position < items.size() && !reader.elementsEqual(items[position], *row)) ++position;
            if (position == items.size() || position == 0) return AuthorRead::unresolved();
            const auto& previous = items[position - 1];
            if (!SlackDOMClasses::hasClass(previous, SlackDOMClasses::listRow, reader)) return AuthorRead::unresolved();
            const auto previousHover = uniqueDirectChild(previous, SlackDOMClasses::messageHover, reader);
            if (!previousHover) return AuthorRead::unresolved();
            const auto previousOwner = uniqueDirectChild(*previousHover, SlackDOMClasses::messageOwner, reader);
            if (!previousOwner) return AuthorRead::unresolved();
            auto direct = directOwnerEvidence(*previousOwner, reader);
            if (direct.kind == AuthorRead::Kind::compactSignal) {
                owner = *previousOwner;
                continue;
            }
            if (direct.kind == AuthorRead::Kind::evidence) {
                if (const auto* named = direct.evidence.template as<SlackContextAuthorEvidence::Explicit>()) {
                    return AuthorRead::of(SlackContextAuthorEvidence::compactContinuation(named->rawAuthorFragments));
                }
            }
            return direct;
        }
        return AuthorRead::unresolved();
    }

    template <class Element>
    static std::optional<Element> uniqueDirectChild(const Element& element, std::string_view domClass,
                                                    const AXReading<Element>& reader) {
        const auto children = reader.children(element, treeTimeout);
        if (!children || children->size() > messageChildLimit) return std::nullopt;
        std::optional<Element> found;
        for (const auto& child : *children) {
            if (!SlackDOMClasses::hasClass(child, domClass, reader)) continue;
            if (found) return std::nullopt;
            found = child;
        }
        return found;
    }

    static std::string rounded(double value) { return std::to_string(std::llround(value)); }

    static std::string authorEvidenceKey(const SlackContextAuthorEvidence& author) {
        const auto joined = [](const std::vector<std::string>& fragments) {
            std::string text;
            for (size_t index = 0; index < fragments.size(); ++index) {
                if (index > 0) text.push_back('\x1C');
                text += fragments[index];
            }
            return text;
        };
        if (const auto* named = author.as<SlackContextAuthorEvidence::Explicit>()) {
            return "explicit\x1D" + joined(named->rawAuthorFragments);
        }
        if (const auto* compact = author.as<SlackContextAuthorEvidence::CompactContinuation>()) {
            return "compact\x1D" + joined(compact->rawAuthorFragments);
        }
        return "unresolved";
    }

    // Same text, author and rounded frame: one block.
    static std::string blockKey(const Unranked& block) {
        std::string key;
        for (size_t index = 0; index < block.rawTextFragments.size(); ++index) {
            if (index > 0) key.push_back('\x1E');
            key += block.rawTextFragments[index];
        }
        for (const auto& part : {authorEvidenceKey(block.authorEvidence), rounded(block.frame.x), rounded(block.frame.y),
                                 rounded(block.frame.width), rounded(block.frame.height)}) {
            key.push_back('\x1F');
            key += part;
        }
        return key;
    }

    // Nearer the composer first: by the gap between the block's bottom and the composer's top,
    // then top edge, then left edge, each beyond a point of slack.
    static bool nearer(const Unranked& a, const Unranked& b, const SuggestionRect& compose) {
        using G = SlackFrameGeometry;
        const auto gap = [&](const SuggestionRect& frame) { return std::max(0.0, G::minY(compose) - G::maxY(frame)); };
        const double gapA = gap(a.frame);
        const double gapB = gap(b.frame);
        if (std::abs(gapA - gapB) > 1) return gapA < gapB;
        if (std::abs(G::minY(a.frame) - G::minY(b.frame)) > 1) return G::minY(a.frame) < G::minY(b.frame);
        return G::minX(a.frame) < G::minX(b.frame);
    }

    static bool readsBefore(const SuggestionRect& a, const SuggestionRect& b) {
        using G = SlackFrameGeometry;
        if (std::abs(G::minY(a) - G::minY(b)) > 1) return G::minY(a) < G::minY(b);
        return G::minX(a) < G::minX(b);
    }
};

}  // namespace corvaline
