#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"

#include "Apps/GoogleDocs/Core/GoogleDocsAXTextAnchor.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextNormalization.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

#include <algorithm>

namespace corvaline {

namespace {

using Representation = GoogleDocsDraftExtractor::LiveBufferRepresentation;
using Policy = GoogleDocsDraftExtractionPolicy;

// How far past the end of the text a reported caret may lag and still stand for the end.
constexpr int64_t caretLagToleranceUTF16 = 4;

struct CaretPrefix {
    std::string text;  // normalized
    bool isExact = false;
};

std::optional<CaretPrefix> caretPrefix(std::string_view text, GoogleDocsDocumentTextSource source,
                                       GoogleDocsTextRange range, Policy policy) {
    CaretPrefix prefix;
    if (policy == Policy::selectionAnchoredProjection && source == GoogleDocsDocumentTextSource::documentTextArea) {
        auto raw = GoogleDocsAXTextAnchor::rawCaretPrefix(text, range);
        if (!raw) return std::nullopt;
        prefix = {std::move(*raw), true};
    } else {
        if (!range.isCaret()) return std::nullopt;
        const auto length = static_cast<int64_t>(text::utf16Length(text));
        if (range.location <= length) {
            const auto offset = text::utf8OffsetFromUTF16(text, static_cast<std::size_t>(range.location));
            if (!offset) return std::nullopt;
            prefix = {std::string(text.substr(0, *offset)), true};
        } else if (range.location - length <= caretLagToleranceUTF16) {
            prefix = {std::string(text), false};
        } else {
            return std::nullopt;
        }
    }
    prefix.text = GoogleDocsTextNormalization::normalized(prefix.text);
    return prefix;
}

int64_t utf16Length(std::string_view text) { return static_cast<int64_t>(text::utf16Length(text)); }

// The journal's base draft, normalized at most once however many of a read's steps compare
// with it.
class NormalizedBase {
public:
    explicit NormalizedBase(std::optional<std::string_view> base) : base_(base) {}

    const std::optional<std::string_view>& raw() const { return base_; }
    const std::string& text() const {
        if (!normalized_) normalized_ = base_ ? GoogleDocsTextNormalization::normalized(*base_) : std::string();
        return *normalized_;
    }
    // The normalized base followed by the buffer; the buffer alone without a base.
    std::string followedBy(std::string_view buffer) const {
        return base_ ? text() + std::string(buffer) : std::string(buffer);
    }

private:
    std::optional<std::string_view> base_;
    mutable std::optional<std::string> normalized_;
};

std::optional<std::string_view> viewOf(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// The text without its first `count` characters.
std::string droppingLeadingCharacters(std::string_view text, std::size_t count) {
    const auto boundaries = text::graphemeBoundaries(text);
    if (count >= boundaries.size()) return {};
    return std::string(text.substr(boundaries[count]));
}

bool passesNormalizedEqualityTest(std::string_view buffer, std::string_view prefix, const NormalizedBase& base) {
    const std::string expected = base.followedBy(buffer);
    if (utf16Length(expected) != utf16Length(prefix) || SuggestionTextBytes::equals(expected, *base.raw())) return false;
    // The normalized base ends in a whole scalar: normalizing it with the buffer normalizes the
    // buffer alone.
    return GoogleDocsWhitespace::collapsingCollapsibleSpaceRuns(
               base.text() + GoogleDocsTextNormalization::normalized(buffer)) ==
           GoogleDocsWhitespace::collapsingCollapsibleSpaceRuns(GoogleDocsTextNormalization::normalized(prefix));
}

Representation representation(std::string_view buffer, std::string_view verifiedPrefix, bool hasExactCaretOffset,
                              const NormalizedBase& base, GoogleDocsDocumentTextSource documentTextSource,
                              Policy extractionPolicy);

}  // namespace

Representation GoogleDocsDraftExtractor::basedLiveBufferRepresentation(std::string_view buffer,
                                                                       std::string_view verifiedPrefix,
                                                                       bool hasExactCaretOffset,
                                                                       std::string_view baseDraft,
                                                                       GoogleDocsDocumentTextSource documentTextSource,
                                                                       Policy extractionPolicy) {
    return representation(buffer, verifiedPrefix, hasExactCaretOffset, NormalizedBase(baseDraft), documentTextSource,
                          extractionPolicy);
}

namespace {

Representation representation(std::string_view buffer, std::string_view verifiedPrefix, bool hasExactCaretOffset,
                              const NormalizedBase& base, GoogleDocsDocumentTextSource documentTextSource,
                              Policy extractionPolicy) {
    using Kind = Representation::Kind;
    const std::string_view baseDraft = *base.raw();
    const bool fromTextArea = documentTextSource == GoogleDocsDocumentTextSource::documentTextArea;
    const bool reconcilesAuthoritatively = extractionPolicy == Policy::authoritativeReconciliation;
    const auto normalizedMatch = [&] {
        return reconcilesAuthoritatively && fromTextArea && hasExactCaretOffset && !buffer.empty() &&
               !baseDraft.empty() && passesNormalizedEqualityTest(buffer, verifiedPrefix, base);
    };

    if (SuggestionTextBytes::equals(verifiedPrefix, baseDraft)) return {Kind::unchangedSinceBase};
    const auto typed = SuggestionTextBytes::droppingPrefix(baseDraft, verifiedPrefix);
    if (!typed) return {normalizedMatch() ? Kind::verifiedMatchRetainingBuffer : Kind::conflict};

    // A document far ahead of the typing is another edit, not a lagging read; refused before
    // any white-space comparison.
    const int64_t limit = std::max<int64_t>(16, 3 * utf16Length(buffer));
    if (buffer.empty() || utf16Length(*typed) > limit) return {Kind::conflict};
    if (SuggestionTextBytes::equals(*typed, buffer)) {
        return {fromTextArea ? Kind::verifiedMatch : Kind::verifiedMatchRetainingBuffer};
    }
    if (auto rest = SuggestionTextBytes::droppingPrefix(*typed, buffer)) return {Kind::pendingSuffix, std::move(*rest)};
    if (reconcilesAuthoritatively) return {normalizedMatch() ? Kind::verifiedMatchRetainingBuffer : Kind::conflict};
    if (fromTextArea) {
        const auto trailing = SuggestionTextBytes::droppingPrefix(buffer, *typed);
        if ((trailing && GoogleDocsWhitespace::isCollapsibleSpaceOnly(*trailing)) ||
            GoogleDocsWhitespace::collapsingCollapsibleSpaceRuns(*typed) ==
                GoogleDocsWhitespace::collapsingCollapsibleSpaceRuns(buffer)) {
            return {Kind::whitespaceEquivalent};
        }
    }
    return {Kind::conflict};
}

}  // namespace

std::string GoogleDocsDraftExtractor::projectedInputBufferDraft(std::string_view buffer,
                                                                const std::optional<std::string>& baseDraft) {
    return NormalizedBase(viewOf(baseDraft)).followedBy(buffer);
}

bool GoogleDocsDraftExtractor::hasGoogleDocsUnbasedRepresentationShape(std::string_view text) {
    bool hasWhiteSpace = false;
    bool hasOther = false;
    for (const char32_t scalar : text::scalars(text)) {
        (text::isWhiteSpace(scalar) ? hasWhiteSpace : hasOther) = true;
    }
    return hasWhiteSpace && hasOther;
}

std::optional<std::string> GoogleDocsDraftExtractor::trailingTextAfterLastExactOccurrence(std::string_view needle,
                                                                                          std::string_view haystack) {
    if (needle.empty()) return std::nullopt;
    const auto found = haystack.rfind(needle);
    if (found == std::string_view::npos) return std::nullopt;
    const auto rest = haystack.substr(found + needle.size());
    if (!text::isValidUTF8(rest)) return std::nullopt;
    return std::string(rest);
}

int64_t GoogleDocsDraftExtractor::longestSuffixPrefixOverlap(std::string_view a, std::string_view b) {
    const auto aBoundaries = text::graphemeBoundaries(a);
    const auto bBoundaries = text::graphemeBoundaries(b);
    const std::size_t aCount = aBoundaries.size() - 1;
    const std::size_t bCount = bBoundaries.size() - 1;
    for (std::size_t n = std::min(aCount, bCount); n > 0; --n) {
        if (a.substr(aBoundaries[aCount - n]) == b.substr(0, bBoundaries[n])) return static_cast<int64_t>(n);
    }
    return 0;
}

bool GoogleDocsDraftExtractor::hasOnlyGoogleDocsAXCatchupTrailingScalars(std::string_view text) {
    const auto scalars = text::scalars(text);
    return std::all_of(scalars.begin(), scalars.end(),
                       [](char32_t scalar) { return text::isWhiteSpace(scalar) || text::isPunctuation(scalar); });
}

std::optional<GoogleDocsDraftRead> GoogleDocsDraftExtractor::reconciledDraftRead(
    const std::optional<GoogleDocsReadableDocumentText>& text, GoogleDocsTextRange selectedRange,
    const InputBufferArguments& inputBuffer, Policy extractionPolicy) {
    std::string buffer(inputBuffer.text);
    std::erase(buffer, '\0');
    const auto& base = inputBuffer.baseDraft;
    const NormalizedBase normalizedBase(viewOf(base));
    const auto source = text ? text->source : GoogleDocsDocumentTextSource::none;
    const auto prefix = caretPrefix(text ? std::string_view(text->text) : std::string_view(), source, selectedRange,
                                    extractionPolicy);
    const bool anchored = extractionPolicy == Policy::selectionAnchoredProjection;

    GoogleDocsDraftRead read;
    if (text) {
        read.rawAXDocumentText = text->text;
        read.isAuthoritativelyEmptyDocument = text->isAuthoritativelyEmpty;
        read.documentTextSource = text->source;
        read.documentTextAreaLength = text->documentTextAreaLength;
        read.staticFragmentTextLength = text->staticFragmentTextLength;
        read.staticFragmentCount = text->staticFragmentCount;
    }
    read.inputBuffer = buffer;
    const auto decided = [&read](std::string draft, GoogleDocsDraftSource draftSource,
                                 std::optional<std::string> projectionBase = std::nullopt) {
        read.userDraft = std::move(draft);
        read.source = draftSource;
        read.verifiedProjectionBaseDraft = std::move(projectionBase);
        return std::optional<GoogleDocsDraftRead>(std::move(read));
    };
    const auto verifiedOnly = [&]() -> std::optional<GoogleDocsDraftRead> {
        if (!prefix) return std::nullopt;
        if (!prefix->text.empty()) return decided(prefix->text, GoogleDocsDraftSource::verifiedAXDocumentText);
        // An empty prefix is a draft only where it is provably the start of an empty text area.
        if (text && source == GoogleDocsDocumentTextSource::documentTextArea &&
            selectedRange == GoogleDocsTextRange{0, 0}) {
            return decided(std::string(), GoogleDocsDraftSource::verifiedAXDocumentText);
        }
        return std::nullopt;
    };

    // A journal bound only to the document route is trusted once the host settled it.
    if (inputBuffer.isRouteScopedProvisional && !buffer.empty()) {
        if (inputBuffer.isHostSettledProvisional && prefix) {
            return decided(prefix->text, GoogleDocsDraftSource::verifiedAXDocumentText);
        }
        return std::nullopt;
    }

    if (buffer.empty()) {
        if (base && !inputBuffer.isAppendOnlySinceBaseDraft) {
            // A delete or an edit is pending: the text must show its outcome.
            // The prefix is normalized already.
            const bool showsDestructiveProjection =
                prefix && GoogleDocsDraftProjectionValidation::normalizedVerifiedAXMatchesDestructiveProjection(
                              prefix->text, buffer, normalizedBase.text());
            if (!showsDestructiveProjection) {
                if (inputBuffer.mustRetainInjectedTextProjection) return decided(*base, GoogleDocsDraftSource::inputBuffer);
                if (inputBuffer.canRebaseVerifiedAXConflict && prefix) {
                    return decided(prefix->text, GoogleDocsDraftSource::verifiedAXDocumentText);
                }
                return std::nullopt;
            }
        }
        return verifiedOnly();
    }

    if (!prefix) return decided(normalizedBase.followedBy(buffer), GoogleDocsDraftSource::inputBuffer);
    const std::string& verified = prefix->text;

    if (!base) {
        // Without a base the buffer may already show in the text, followed by what Docs adds
        // while it catches up; only a prefix at an exact caret can be searched.
        const std::size_t bufferCount = text::graphemeCount(buffer);
        if (prefix->isExact) {
            const auto bufferBoundaries = text::graphemeBoundaries(buffer);
            for (std::size_t count = std::min(text::graphemeCount(verified), bufferCount); count > 0; --count) {
                const std::string_view start = std::string_view(buffer).substr(0, bufferBoundaries[count]);
                if (!hasGoogleDocsUnbasedRepresentationShape(start)) continue;
                const auto trailing = trailingTextAfterLastExactOccurrence(start, verified);
                if (!trailing || !hasOnlyGoogleDocsAXCatchupTrailingScalars(*trailing)) continue;
                if (count < bufferCount) {
                    return decided(verified + droppingLeadingCharacters(buffer, count),
                                   GoogleDocsDraftSource::verifiedAXDocumentTextPlusInputBuffer,
                                   anchored ? std::optional<std::string>(verified) : std::nullopt);
                }
                return decided(verified, GoogleDocsDraftSource::verifiedAXDocumentTextRetainingInputBuffer);
            }
        }
        const auto overlap = static_cast<std::size_t>(longestSuffixPrefixOverlap(verified, buffer));
        return decided(verified + droppingLeadingCharacters(buffer, overlap),
                       GoogleDocsDraftSource::verifiedAXDocumentTextPlusInputBuffer);
    }

    const auto represented =
        representation(buffer, verified, prefix->isExact, normalizedBase, source, extractionPolicy);
    using Kind = Representation::Kind;
    switch (represented.kind) {
        case Kind::verifiedMatch: return decided(verified, GoogleDocsDraftSource::verifiedAXDocumentText);
        case Kind::verifiedMatchRetainingBuffer:
            return decided(verified, GoogleDocsDraftSource::verifiedAXDocumentTextRetainingInputBuffer);
        case Kind::whitespaceEquivalent:
            return decided(normalizedBase.followedBy(buffer),
                           GoogleDocsDraftSource::verifiedAXDocumentTextRetainingInputBuffer);
        case Kind::pendingSuffix:
            return decided(verified + represented.pendingSuffix,
                           GoogleDocsDraftSource::verifiedAXDocumentTextPlusInputBuffer,
                           anchored ? std::optional<std::string>(verified) : std::nullopt);
        case Kind::unchangedSinceBase:
            return decided(normalizedBase.followedBy(buffer), GoogleDocsDraftSource::inputBuffer);
        case Kind::conflict: break;
    }
    if (inputBuffer.mustRetainInjectedTextProjection) {
        return decided(normalizedBase.followedBy(buffer), GoogleDocsDraftSource::inputBuffer);
    }
    if (inputBuffer.canRebaseVerifiedAXConflict) return decided(verified, GoogleDocsDraftSource::verifiedAXDocumentText);
    if (source == GoogleDocsDocumentTextSource::documentTextArea &&
        GoogleDocsDraftProjectionValidation::verifiedAXSupersedesInputBuffer(
            verified, prefix->isExact, buffer, base, inputBuffer.isAppendOnlySinceBaseDraft)) {
        return decided(verified, GoogleDocsDraftSource::verifiedAXDocumentText);
    }
    return std::nullopt;
}

}  // namespace corvaline
