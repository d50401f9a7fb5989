#pragma once

#include <string_view>

#include "Apps/Notes/Contract/NotesSurfaceProductContract.h"
#include "ProductAdapters/DocumentContextFrameCache.h"
#include "ProductAdapters/DocumentPlainTextProductAdapter.h"
#include "ProductAdapters/PlainTextContextPolicy.h"

namespace corvaline {

// A Notes frame is identified by its surface, context and user context as cut, so any
// rebuild gives a new identifier.
struct NotesPlainTextProduct {
    using Contract = NotesSurfaceProductContract;
    static constexpr std::string_view frameIDPrefix = "notes:";
    static constexpr DocumentContextFrameIdentity frameIdentity = DocumentContextFrameIdentity::contextAndUserContext;
};

using NotesDocumentContextFrame = DocumentContextFrame;
using NotesDocumentContextPolicy = DocumentContextPolicy<NotesPlainTextProduct>;
using NotesDocumentContextFrameCache = DocumentContextFrameCache<NotesDocumentContextPolicy>;
// Notes' surface product contract to the plain-text writing contract.
using NotesPlainTextProductAdapter = DocumentPlainTextProductAdapter<NotesPlainTextProduct>;

}  // namespace corvaline
