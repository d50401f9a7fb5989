#pragma once

// The document text of a discovered Docs editor. Docs exposes it either as the "AXValue" of the
// hidden text area that receives typing, or as static-text fragments under the page content.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsDraftRead.h"
#include "Apps/GoogleDocs/Core/Extraction/GoogleDocsFocusedEditableFinder.h"
#include "Apps/GoogleDocs/Core/GoogleDocsTextRange.h"
#include "Platform/Core/CaseVariant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvaline {

struct GoogleDocsReadableDocumentText {
    std::string text;  // as read; a text area's value is not normalized
    // The text area's value is empty once normalized and trimmed.
    bool isAuthoritativelyEmpty = false;
    GoogleDocsDocumentTextSource source = GoogleDocsDocumentTextSource::none;
    int64_t documentTextAreaLength = 0;    // UTF-16 length of the text area's value
    int64_t staticFragmentTextLength = 0;  // UTF-16 length of the joined fragments
    int64_t staticFragmentCount = 0;
    bool operator==(const GoogleDocsReadableDocumentText&) const = default;
};

// The editor element's own value.
struct GoogleDocsFocusedDocumentTextRead {
    struct Readable {
        std::string rawValue;
        bool operator==(const Readable&) const = default;
    };
    // A value that is blank once normalized and trimmed: the document is empty.
    struct AuthoritativelyEmpty {
        std::string rawValue;
        bool operator==(const AuthoritativelyEmpty&) const = default;
    };
    struct Unavailable {
        bool operator==(const Unavailable&) const = default;
    };
    CaseVariant<Readable, AuthoritativelyEmpty, Unavailable> value{Unavailable{}};

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }
    // The raw value of a readable or an empty document; absent when unavailable.
    std::optional<std::string> rawValue() const {
        if (const auto* readable = as<Readable>()) return readable->rawValue;
        if (const auto* empty = as<AuthoritativelyEmpty>()) return empty->rawValue;
        return std::nullopt;
    }
    // The raw value only when it holds text: an empty document gives none.
    std::optional<std::string> readableText() const {
        if (const auto* readable = as<Readable>()) return readable->rawValue;
        return std::nullopt;
    }
    bool operator==(const GoogleDocsFocusedDocumentTextRead&) const = default;
};
extern template class CaseVariant<
    GoogleDocsFocusedDocumentTextRead::Readable, GoogleDocsFocusedDocumentTextRead::AuthoritativelyEmpty,
    GoogleDocsFocusedDocumentTextRead::Unavailable>;

class GoogleDocsDraftExtractor final {
public:
    GoogleDocsDraftExtractor() = delete;

    static constexpr float textReadTimeout = 0.03f;

    using Candidate = GoogleDocsFocusedEditableFinder::FocusedEditableCandidate;

    // "AXValue" of the candidate's element.
    static GoogleDocsFocusedDocumentTextRead directFocusedDocumentTextRead(const Candidate& candidate,
                                                                           const AXReading<AXUIElement>& reader);

    // The text area first (a "Document content" editor), else the page content's fragments.
    static std::optional<GoogleDocsReadableDocumentText> prioritizedReadableDocumentTextRead(
        const Candidate& candidate, const AXReading<AXUIElement>& reader);

    // The raw text and where it came from; none when nothing readable is left after
    // normalizing and trimming.
    static std::optional<std::pair<std::string, GoogleDocsDocumentTextSource>> readableAXDocumentTextRead(
        const Candidate& candidate, const AXReading<AXUIElement>& reader);

    static std::optional<GoogleDocsReadableDocumentText> readableDocumentText(const AXUIElement& pageContent,
                                                                              const AXReading<AXUIElement>& reader);

    // Depth first to depth 14, 900 nodes and the first 120 children of a node. The longest text
    // area value wins (the first of equal ones); static texts are collected in order.
    static void collectReadableDocumentText(const AXUIElement& element, const AXReading<AXUIElement>& reader, int depth,
                                            int& visitedNodeCount, std::string& bestWholeValue,
                                            std::vector<std::string>& fragments);

    // A text area's raw value, or a static text's normalized (untrimmed) value; none when
    // unreadable or blank.
    static std::optional<std::string> readableDocumentValue(const AXUIElement& element, std::string_view role,
                                                            bool isDocumentTextArea,
                                                            const AXReading<AXUIElement>& reader);

    // Fragments joined by one space, except before punctuation and after an opening bracket.
    static std::string joinedDocumentFragments(const std::vector<std::string>& fragments);
    static bool shouldAppendWithoutSpace(std::string_view previous, std::string_view next);

    // Empty once normalized and trimmed of white space and newlines.
    static bool isBlank(std::string_view text);

    // MARK: Draft reconciliation

    // What the journal's snapshot says about the typing since its base draft.
    struct InputBufferArguments {
        std::string_view text;
        const std::optional<std::string>& baseDraft;
        bool isAppendOnlySinceBaseDraft = false;
        bool isRouteScopedProvisional = false;
        bool isHostSettledProvisional = false;
        bool canRebaseVerifiedAXConflict = false;
        bool mustRetainInjectedTextProjection = false;
    };

    // The document text before the caret reconciled with the journal's buffer; none when the
    // two cannot be tied together safely. One document text read.
    static std::optional<GoogleDocsDraftRead> extract(const Candidate& candidate, GoogleDocsTextRange selectedRange,
                                                      std::string_view inputBuffer,
                                                      const std::optional<std::string>& inputBufferBaseDraft,
                                                      bool inputBufferIsAppendOnlySinceBaseDraft,
                                                      bool inputBufferIsRouteScopedProvisional,
                                                      bool inputBufferIsHostSettledProvisional,
                                                      bool inputBufferCanRebaseVerifiedAXConflict,
                                                      bool inputBufferMustRetainInjectedTextProjection,
                                                      GoogleDocsDraftExtractionPolicy extractionPolicy,
                                                      const AXReading<AXUIElement>& reader);

    // The decision of `extract` over a text already read (none when nothing was readable).
    static std::optional<GoogleDocsDraftRead> reconciledDraftRead(const std::optional<GoogleDocsReadableDocumentText>& text,
                                                                  GoogleDocsTextRange selectedRange,
                                                                  const InputBufferArguments& inputBuffer,
                                                                  GoogleDocsDraftExtractionPolicy extractionPolicy);

    // How a non-empty buffer relates to a verified caret prefix that should continue a base
    // draft.
    struct LiveBufferRepresentation {
        enum class Kind {
            // The prefix is the base followed by exactly the buffer, read from the text area.
            verifiedMatch,
            // The same from another source, or equal once spaces are normalized and collapsed.
            verifiedMatchRetainingBuffer,
            // What follows the base equals the buffer up to collapsible spaces.
            whitespaceEquivalent,
            // What follows the base is a proper start of the buffer; `pendingSuffix` is the rest.
            pendingSuffix,
            conflict,
            unchangedSinceBase,
        };
        Kind kind = Kind::conflict;
        std::string pendingSuffix{};
        bool operator==(const LiveBufferRepresentation&) const = default;
    };
    static LiveBufferRepresentation basedLiveBufferRepresentation(std::string_view buffer, std::string_view verifiedPrefix,
                                                                  bool hasExactCaretOffset, std::string_view baseDraft,
                                                                  GoogleDocsDocumentTextSource documentTextSource,
                                                                  GoogleDocsDraftExtractionPolicy extractionPolicy);

    // The normalized base draft followed by the buffer; the buffer alone without a base.
    static std::string projectedInputBufferDraft(std::string_view buffer, const std::optional<std::string>& baseDraft);
    // At least one white-space scalar and at least one other.
    static bool hasGoogleDocsUnbasedRepresentationShape(std::string_view text);
    // The bytes after the last occurrence of the needle; none for an empty needle, no
    // occurrence, or a remainder that is not valid UTF-8.
    static std::optional<std::string> trailingTextAfterLastExactOccurrence(std::string_view needle,
                                                                           std::string_view haystack);
    // The most characters that end `a` and begin `b`, compared as bytes.
    static int64_t longestSuffixPrefixOverlap(std::string_view a, std::string_view b);
    // White space and punctuation only, which Docs may show ahead of the typed text it lags
    // behind; true for the empty text.
    static bool hasOnlyGoogleDocsAXCatchupTrailingScalars(std::string_view text);
};

}  // namespace corvaline
