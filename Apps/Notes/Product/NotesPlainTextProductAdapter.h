#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Apps/Notes/Contract/NotesSurfaceProductContract.h"
#include "ProductAdapters/DocumentContextFrameCache.h"
#include "ProductAdapters/PlainTextContextPolicy.h"
#include "ProductWritingContracts/PlainTextProductWritingContract.h"

namespace corvaline {

using NotesDocumentContextFrame = DocumentContextFrame;

// A Notes frame is identified by its surface, context and user context as cut, so any
// rebuild gives a new identifier.
struct NotesDocumentContextPolicy {
    using Frame = NotesDocumentContextFrame;

    static Frame rebuiltFrame(std::string_view surfaceID, std::string_view draft);
    static std::optional<std::string> reusedUserContext(const Frame& frame, std::string_view surfaceID,
                                                        std::string_view draft);
    static std::pair<std::string_view, std::string_view> splitCompletedContextAndCurrentParagraph(std::string_view draft);
    static std::string stableFrameID(std::string_view surfaceID, std::string_view initialPrompt);
};

using NotesDocumentContextFrameCache = DocumentContextFrameCache<NotesDocumentContextPolicy>;

// Notes' surface product contract to the plain-text writing contract. Made once per
// product runtime; called on the main thread for every surface read. Copies share one cache.
struct NotesPlainTextProductAdapter {
    std::shared_ptr<NotesDocumentContextFrameCache> contextFrameCache;

    NotesPlainTextProductAdapter();

    PlainTextProductWritingContract plainTextContract(const NotesSurfaceProductContract& contract) const;
    PlainTextContextPolicyDiagnostics contextDiagnostics() const;
};

}  // namespace corvaline
