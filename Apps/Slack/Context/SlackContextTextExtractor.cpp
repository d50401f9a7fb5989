#include "Apps/Slack/Context/SlackContextTextExtractor.h"

#include "Apps/Slack/Context/SlackContextScopeResolver.h"
#include "Apps/Slack/Support/SlackDOMClasses.h"
#include "Apps/Slack/Support/SlackFrameGeometry.h"
#include "Apps/Slack/Support/SlackStableOrder.h"
#include "Platform/Core/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace corvaline {

namespace {

using Extractor = SlackContextTextExtractor;
using TextRead = Extractor::TextRead;
using Reason = SurfaceContextUnavailableReason;

enum class Outcome { complete,
                     truncated,
                     failed };
struct TraversalOutcome {
    Outcome kind = Outcome::complete;
    Reason reason = Reason::readFailed;
    static TraversalOutcome complete() { return {}; }
    static TraversalOutcome truncated() { return {Outcome::truncated}; }
    static TraversalOutcome failed(Reason reason) { return {Outcome::failed, reason}; }
};

struct Unranked {
    std::vector<std::string> rawTextFragments;
    SlackContextAuthorEvidence authorEvidence;
    SuggestionRect frame;
};

struct Walk {
    const Extractor::Reader& reader;
    SuggestionRect composeFrame;
    SlackContextScope scope;
    int visitedNodeCount = 0;
    std::set<std::string> seenBlockKeys{};
    bool sawUnclassifiedVisibleText = false;
    std::vector<Unranked> blocks{};
};

// An author read: evidence, a signal that the owner is a compact continuation, or a failure.
struct AuthorRead {
    enum class Kind { evidence,
                      compactSignal,
                      failed } kind = Kind::evidence;
    SlackContextAuthorEvidence evidence = SlackContextAuthorEvidence::unresolved();
    Reason reason = Reason::readFailed;
    static AuthorRead of(SlackContextAuthorEvidence evidence) { return {Kind::evidence, std::move(evidence)}; }
    static AuthorRead unresolved() { return {}; }
    static AuthorRead compactSignal() { return {Kind::compactSignal}; }
    static AuthorRead failed(Reason reason) { return {Kind::failed, SlackContextAuthorEvidence::unresolved(), reason}; }
};

bool isKnownContextLeafRole(const std::string& role) {
    for (const auto known : {"AXStaticText", "AXImage", "AXButton", "AXCheckBox", "AXRadioButton", "AXPopUpButton",
                             "AXTextField", "AXTextArea", "AXHeading", "AXLink", "AXListMarker"}) {
        if (role == known) return true;
    }
    return false;
}

bool isExcluded(const std::optional<SuggestionRect>& frame, const std::vector<SuggestionRect>& excluded) {
    if (!frame) return false;
    for (const auto& region : excluded) {
        if (SlackFrameGeometry::containsMidpoint(region, *frame) &&
            SlackFrameGeometry::overlapsHorizontallyByHalf(region, *frame)) {
            return true;
        }
    }
    return false;
}

bool isContainedByExcludedFrame(const std::optional<SuggestionRect>& frame,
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

TraversalOutcome appendInlineText(const AXUIElement& node, const Extractor::Reader& reader,
                                  std::vector<std::string>& fragments) {
    auto text = Extractor::inlineVisibleText(node, reader);
    switch (text.kind) {
        case TextRead::Kind::failed: return TraversalOutcome::failed(Reason::readFailed);
        case TextRead::Kind::nothing: return TraversalOutcome::failed(Reason::unsupportedStructure);
        case TextRead::Kind::text: fragments.push_back(std::move(text.text)); break;
    }
    return TraversalOutcome::complete();
}

TraversalOutcome collectRichMessageFragments(const AXUIElement& node, Walk& walk, int depth, int& messageNodeCount,
                                             std::vector<std::string>& fragments) {
    const auto& reader = walk.reader;
    if (depth > Extractor::messageDepthLimit || walk.visitedNodeCount >= Extractor::nodeBudget ||
        messageNodeCount >= Extractor::messageNodeLimit) {
        return TraversalOutcome::failed(Reason::readFailed);
    }
    ++walk.visitedNodeCount;
    ++messageNodeCount;
    const auto roleRead = reader.stringAttributeResult("AXRole", node, Extractor::contentTimeout);
    if (roleRead.is<AXStringReadResult::Failure>()) return TraversalOutcome::failed(Reason::readFailed);
    const auto role = roleRead.availableValue();
    if (!role) return TraversalOutcome::failed(Reason::unsupportedStructure);
    if (*role == "AXStaticText") return appendInlineText(node, reader, fragments);
    if (*role == "AXImage") return TraversalOutcome::complete();

    const bool isLink = *role == "AXLink";
    const auto children = reader.childrenResult(node, Extractor::treeTimeout);
    using Children = AXChildrenReadResult<AXUIElement>;
    if (children.is<Children::Failure>()) return TraversalOutcome::failed(Reason::readFailed);
    const auto* available = children.as<Children::Available>();
    if (available && available->value.size() > Extractor::messageChildLimit) {
        return TraversalOutcome::failed(Reason::readFailed);
    }
    if (!available || available->value.empty()) {
        if (isLink) return appendInlineText(node, reader, fragments);
        return TraversalOutcome::failed(Reason::unsupportedStructure);
    }
    const size_t before = fragments.size();
    for (const auto& child : available->value) {
        const auto outcome = collectRichMessageFragments(child, walk, depth + 1, messageNodeCount, fragments);
        if (outcome.kind != Outcome::complete) return outcome;
    }
    if (isLink && fragments.size() == before) {
        auto text = Extractor::inlineVisibleText(node, reader);
        if (text.kind == TextRead::Kind::failed) return TraversalOutcome::failed(Reason::readFailed);
        if (text.kind == TextRead::Kind::text) fragments.push_back(std::move(text.text));
    }
    return TraversalOutcome::complete();
}

// The fragments of one message body; none for a message without text (an image alone).
TraversalOutcome renderedRichMessage(const AXUIElement& body, Walk& walk, std::vector<std::string>& fragments) {
    const auto children = walk.reader.childrenResult(body, Extractor::treeTimeout);
    using Children = AXChildrenReadResult<AXUIElement>;
    if (children.is<Children::NoValue>()) return TraversalOutcome::failed(Reason::unsupportedStructure);
    const auto* available = children.as<Children::Available>();
    if (!available || available->value.size() > Extractor::messageChildLimit) {
        return TraversalOutcome::failed(Reason::readFailed);
    }
    int messageNodeCount = 0;
    for (const auto& child : available->value) {
        const auto outcome = collectRichMessageFragments(child, walk, 0, messageNodeCount, fragments);
        if (outcome.kind != Outcome::complete) return outcome;
    }
    return TraversalOutcome::complete();
}

AuthorRead directOwnerEvidence(const AXUIElement& owner, const Extractor::Reader& reader) {
    const auto children = reader.childrenResult(owner, Extractor::treeTimeout);
    using Children = AXChildrenReadResult<AXUIElement>;
    if (children.is<Children::NoValue>()) return AuthorRead::unresolved();
    const auto* available = children.as<Children::Available>();
    if (!available || available->value.size() > Extractor::messageChildLimit) {
        return AuthorRead::failed(Reason::readFailed);
    }
    std::vector<std::string> senders;
    int compactMarkers = 0;
    for (const auto& child : available->value) {
        const auto classes = reader.stringListAttribute("AXDOMClassList", child, Extractor::contentTimeout);
        if (!classes) return AuthorRead::unresolved();
        if (SlackDOMClasses::contains(*classes, SlackDOMClasses::senderButton)) {
            auto text = Extractor::inlineVisibleText(child, reader);
            if (text.kind == TextRead::Kind::failed) return AuthorRead::failed(Reason::readFailed);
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

std::optional<AXUIElement> uniqueDirectChild(const AXUIElement& element, std::string_view domClass,
                                             const Extractor::Reader& reader) {
    const auto children = reader.children(element, Extractor::treeTimeout);
    if (!children || children->size() > Extractor::messageChildLimit) return std::nullopt;
    std::optional<AXUIElement> found;
    for (const auto& child : *children) {
        if (!SlackDOMClasses::hasClass(child, domClass, reader)) continue;
        if (found) return std::nullopt;
        found = child;
    }
    return found;
}

// Follows the virtual list up to the nearest message that names its sender.
AuthorRead compactContinuationEvidence(const AXUIElement& compactOwner, int remainingPredecessors,
                                       const Extractor::Reader& reader) {
    AXUIElement owner = compactOwner;
    for (int remaining = remainingPredecessors; remaining > 0; --remaining) {
        const auto hover = reader.elementAttribute("AXParent", owner, Extractor::treeTimeout);
        if (!hover || !SlackDOMClasses::hasClass(*hover, SlackDOMClasses::messageHover, reader)) {
            return AuthorRead::unresolved();
        }
        const auto row = reader.elementAttribute("AXParent", *hover, Extractor::treeTimeout);
        if (!row || !SlackDOMClasses::hasClass(*row, SlackDOMClasses::listRow, reader)) {
            return AuthorRead::unresolved();
        }
        const auto list = reader.elementAttribute("AXParent", *row, Extractor::treeTimeout);
        if (!list) return AuthorRead::unresolved();
        const auto rows = reader.childrenResult(*list, Extractor::treeTimeout);
        using Children = AXChildrenReadResult<AXUIElement>;
        if (rows.is<Children::NoValue>()) return AuthorRead::unresolved();
        const auto* available = rows.as<Children::Available>();
        if (!available || available->value.size() > Extractor::listRowLimit) {
            return AuthorRead::failed(Reason::readFailed);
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
            if (const auto* named = direct.evidence.as<SlackContextAuthorEvidence::Explicit>()) {
                return AuthorRead::of(SlackContextAuthorEvidence::compactContinuation(named->rawAuthorFragments));
            }
        }
        return direct;
    }
    return AuthorRead::unresolved();
}

AuthorRead messageAuthorEvidence(const AXUIElement& body, const Extractor::Reader& reader) {
    const auto owner = reader.elementAttribute("AXParent", body, Extractor::treeTimeout);
    if (!owner || !SlackDOMClasses::hasClass(*owner, SlackDOMClasses::messageOwner, reader)) {
        return AuthorRead::unresolved();
    }
    auto direct = directOwnerEvidence(*owner, reader);
    if (direct.kind != AuthorRead::Kind::compactSignal) return direct;
    return compactContinuationEvidence(*owner, Extractor::authorLookBack, reader);
}

std::string rounded(double value) { return std::to_string(std::llround(value)); }

std::string authorEvidenceKey(const SlackContextAuthorEvidence& author) {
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
std::string blockKey(const Unranked& block) {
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

TraversalOutcome collectContextText(const AXUIElement& node, Walk& walk, int depth) {
    const auto& reader = walk.reader;
    if (depth > Extractor::walkDepthLimit || walk.visitedNodeCount >= Extractor::nodeBudget) {
        return TraversalOutcome::failed(Reason::readFailed);
    }
    ++walk.visitedNodeCount;
    const auto frame = SlackFrameGeometry::frame(reader.frame(node, Extractor::contentTimeout));
    if (isContainedByExcludedFrame(frame, walk.scope.excludedFrames)) return TraversalOutcome::complete();
    const bool excluded = isExcluded(frame, walk.scope.excludedFrames);
    const auto roleRead = reader.stringAttributeResult("AXRole", node, Extractor::contentTimeout);
    if (roleRead.is<AXStringReadResult::Failure>()) return TraversalOutcome::failed(Reason::readFailed);
    const auto role = roleRead.availableValue();
    const auto& compose = walk.composeFrame;
    const auto& frameScope = walk.scope.frameScope;

    if (role == std::optional<std::string>("AXGroup") &&
        SlackContextTextEligibility::isMessageBodyContainer(node, reader)) {
        if (excluded) return TraversalOutcome::complete();
        if (!frame) return TraversalOutcome::failed(Reason::readFailed);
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
        Unranked block{
            .rawTextFragments = std::move(fragments), .authorEvidence = std::move(author.evidence), .frame = *frame};
        if (walk.seenBlockKeys.insert(blockKey(block)).second) walk.blocks.push_back(std::move(block));
        return TraversalOutcome::complete();
    }

    if (role == std::optional<std::string>("AXStaticText") && frame && !excluded &&
        SlackContextScopeResolver::contextFrameContains(frame, compose, frameScope)) {
        const auto text = Extractor::inlineVisibleText(node, reader);
        if (text.kind == TextRead::Kind::failed) return TraversalOutcome::failed(Reason::readFailed);
        // Only that some was seen: loose text is never kept.
        if (text.kind == TextRead::Kind::text) walk.sawUnclassifiedVisibleText = true;
    }

    const auto children = reader.childrenResult(node, Extractor::treeTimeout);
    using Children = AXChildrenReadResult<AXUIElement>;
    if (children.is<Children::Failure>()) return TraversalOutcome::failed(Reason::readFailed);
    const auto* available = children.as<Children::Available>();
    if (!available) {
        return role && isKnownContextLeafRole(*role) ? TraversalOutcome::complete()
                                                     : TraversalOutcome::failed(Reason::unsupportedStructure);
    }
    const auto& items = available->value;
    // Past the cap the rows nearest the composer, the last ones, are kept.
    const size_t start = items.size() > Extractor::walkChildCap ? items.size() - Extractor::walkChildCap : 0;
    auto result = start > 0 ? TraversalOutcome::truncated() : TraversalOutcome::complete();
    for (size_t position = start; position < items.size(); ++position) {
        const auto child = collectContextText(items[position], walk, depth + 1);
        if (child.kind == Outcome::failed) return child;
        if (child.kind == Outcome::truncated) result = TraversalOutcome::truncated();
    }
    return result;
}

// Nearer the composer first: by the gap between the block's bottom and the composer's top,
// then top edge, then left edge, each beyond a point of slack.
bool nearer(const Unranked& a, const Unranked& b, const SuggestionRect& compose) {
    using G = SlackFrameGeometry;
    const auto gap = [&](const SuggestionRect& frame) { return std::max(0.0, G::minY(compose) - G::maxY(frame)); };
    const double gapA = gap(a.frame);
    const double gapB = gap(b.frame);
    if (std::abs(gapA - gapB) > 1) return gapA < gapB;
    if (std::abs(G::minY(a.frame) - G::minY(b.frame)) > 1) return G::minY(a.frame) < G::minY(b.frame);
    return G::minX(a.frame) < G::minX(b.frame);
}

bool readsBefore(const SuggestionRect& a, const SuggestionRect& b) {
    using G = SlackFrameGeometry;
    if (std::abs(G::minY(a) - G::minY(b)) > 1) return G::minY(a) < G::minY(b);
    return G::minX(a) < G::minX(b);
}

}  // namespace

SlackContextTextExtractor::Evidence SlackContextTextExtractor::extract(const Candidate& candidate,
                                                                       const Reader& reader) {
    const auto unavailable = [](Reason reason) {
        return Evidence::unavailable(SurfaceContextUnavailability{.reason = reason});
    };
    const auto scope = SlackContextScopeResolver::resolve(candidate, reader);
    if (!scope) return unavailable(Reason::sourceMissing);
    Walk walk{.reader = reader, .composeFrame = candidate.frame, .scope = *scope};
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
    if (!complete) return unavailable(Reason::readFailed);
    if (walk.sawUnclassifiedVisibleText) return unavailable(Reason::unsupportedStructure);
    return Evidence::provenEmpty(SurfaceContextReadProof{});
}

SlackContextTextExtractor::TextRead SlackContextTextExtractor::inlineVisibleText(const AXUIElement& element,
                                                                                 const Reader& reader) {
    for (const auto attribute : {"AXValue", "AXTitle", "AXDescription"}) {
        const auto read = reader.stringAttributeResult(attribute, element, contentTimeout);
        if (read.is<AXStringReadResult::Failure>()) return {TextRead::Kind::failed};
        if (const auto* value = read.as<AXStringReadResult::Available>()) {
            if (!text::trimmingWhiteSpaceAndNewlines(value->value).empty()) {
                return {TextRead::Kind::text, value->value};
            }
        }
    }
    return {};
}

}  // namespace corvaline
