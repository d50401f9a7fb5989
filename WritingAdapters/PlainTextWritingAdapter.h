#pragma once

#include "ProductWritingContracts/PlainTextProductWritingContract.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

namespace corvaline {

// Writes a document's preceding text and its boundary before the user's text; the
// boundary is never written without context before it.
class PlainTextWritingAdapter final {
public:
    PlainTextWritingAdapter() = default;

    WritingAutocompleteContract autocompleteContract(const PlainTextProductWritingContract& contract) const;
};

}  // namespace corvaline
