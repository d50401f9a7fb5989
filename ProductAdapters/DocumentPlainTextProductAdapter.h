#pragma once

// The product adapter of a document (Notes, Google Docs): the draft to a plain-text writing
// contract whose context frame stays while the user types inside the current paragraph. The
// documents share the split and reuse rules and differ only in their frame identifiers, which a
// document gives as values:
//
//     struct NotesPlainTextProduct {
//         using Contract = NotesSurfaceProductContract;
//         static constexpr std::string_view frameIDPrefix = "notes:";
//         static constexpr DocumentContextFrameIdentity frameIdentity =
//             DocumentContextFrameIdentity::contextAndUserContext;
//     };
//     using NotesPlainTextProductAdapter = DocumentPlainTextProductAdapter<NotesPlainTextProduct>;
//
// Made once per product runtime; called on the main thread for every surface read. Copies share
// one cache.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ProductAdapters/DocumentContextFrameCache.h"
#include "ProductAdapters/PlainTextContextPolicy.h"
#include "ProductWritingContracts/PlainTextProductWritingContract.h"

namespace corvaline {

// A document's rebuild, reuse and identifier rules; stateless.
template <class Document>
struct DocumentContextPolicy {
    using Frame = DocumentContextFrame;

    static Frame rebuiltFrame(std::string_view surfaceID, std::string_view draft) {
        return DocumentContextRules::rebuiltFrame(surfaceID, draft, Document::frameIDPrefix, Document::frameIdentity);
    }
    static std::optional<std::string> reusedUserContext(const Frame& frame, std::string_view surfaceID,
                                                        std::string_view draft) {
        return DocumentContextRules::reusedUserContext(frame, surfaceID, draft);
    }
    static std::pair<std::string_view, std::string_view> splitCompletedContextAndCurrentParagraph(std::string_view draft) {
        return DocumentContextRules::splitCompletedContextAndCurrentParagraph(draft);
    }
    // `framedText` is what the document's identifier covers: the context, or the context followed
    // by the user context.
    static std::string stableFrameID(std::string_view surfaceID, std::string_view framedText) {
        return DocumentContextRules::stableFrameID(Document::frameIDPrefix, surfaceID, framedText);
    }
};

template <class Document>
struct DocumentPlainTextProductAdapter {
    using Contract = typename Document::Contract;
    using FrameCache = DocumentContextFrameCache<DocumentContextPolicy<Document>>;

    std::shared_ptr<FrameCache> contextFrameCache;

    DocumentPlainTextProductAdapter() : contextFrameCache(std::make_shared<FrameCache>()) {}

    PlainTextProductWritingContract plainTextContract(const Contract& contract) const {
        return contextFrameCache->contract(contract);
    }
    PlainTextContextPolicyDiagnostics contextDiagnostics() const {
        return {.contextPolicy = "stableDocumentFrame", .maxTailWords = DocumentContextRules::maximumFrameWordCount};
    }
};

}  // namespace corvaline
