#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvaline {

// What the plain-text adapters read of a surface product contract.
template <class Contract>
concept PlainTextSurfaceProduct = requires(const Contract& contract) {
    { contract.surfaceID } -> std::convertible_to<std::string_view>;
    { contract.revisionId } -> std::convertible_to<uint64_t>;
    { contract.userDraft } -> std::convertible_to<std::string_view>;
};

struct PlainTextContextPolicyDiagnostics {
    std::string contextPolicy;
    int64_t maxTailWords = 0;

    bool operator==(const PlainTextContextPolicyDiagnostics&) const = default;
};

struct PlainTextContextPolicy {
    // The text from the start of its `maxWords`-th word from the end, verbatim; the whole
    // text when it has no more words.
    static std::string trailingWordContext(std::string_view text, int64_t maxWords);
};

// A document's context frame: the end of the completed paragraphs as context and the
// paragraph being written as user context, kept while the user types inside that paragraph.
struct DocumentContextFrame {
    std::string surfaceID;
    // The draft the frame last matched.
    std::string fullDraft;
    std::string context;
    std::string userContext;
    std::string id;

    bool operator==(const DocumentContextFrame&) const = default;
};

// What a document's frame identifier covers besides its surface: the context alone, so that a
// rebuild that cuts the same context keeps it, or the context and the user context as cut, so
// that any rebuild gives a new one.
enum class DocumentContextFrameIdentity {
    context,
    contextAndUserContext,
};

// The split and reuse rules Notes and Google Docs share; only their identifiers differ.
struct DocumentContextRules {
    static constexpr int64_t splitWordCount = 80;
    static constexpr int64_t maximumFrameWordCount = 100;

    // (completed context up to and including the last line break, current paragraph).
    static std::pair<std::string_view, std::string_view> splitCompletedContextAndCurrentParagraph(std::string_view draft);
    // (context, user context) of a new frame.
    static std::pair<std::string, std::string> rebuiltSplit(std::string_view draft);
    // A new frame of the draft, its identifier `prefix` followed by the hash of the surface and
    // what `identity` covers.
    static DocumentContextFrame rebuiltFrame(std::string_view surfaceID, std::string_view draft, std::string_view prefix,
                                             DocumentContextFrameIdentity identity);
    static std::string stableFrameID(std::string_view prefix, std::string_view surfaceID, std::string_view framedText);
    // The frame's user context after an edit inside the current paragraph; none when the
    // frame cannot be kept (another surface, a line break typed or removed, an edit
    // elsewhere, or more than 100 words).
    static std::optional<std::string> reusedUserContext(const DocumentContextFrame& frame, std::string_view surfaceID,
                                                        std::string_view draft);
};

}  // namespace corvaline
