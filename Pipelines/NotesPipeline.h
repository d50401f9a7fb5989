#pragma once

// Notes's product pipeline: the base pipeline over Notes's product adapter and writing adapter,
// under Notes's bundle identifier and diagnostic namespace. Main thread only.

#include <memory>

#include "Pipelines/WritingAutocompleteRuntimePipeline.h"
#include "ProductAdapters/Notes/NotesPlainTextProductAdapter.h"
#include "SurfaceProductContracts/Notes/NotesSurfaceProductContract.h"
#include "WritingAdapters/PlainTextWritingAdapter.h"

namespace corvaline {

class NotesPipeline final : public WritingAutocompleteRuntimePipeline {
public:
    NotesPipeline(std::shared_ptr<const NotesPlainTextProductAdapter> productAdapter, std::shared_ptr<const PlainTextWritingAdapter> writingAdapter,
                  std::shared_ptr<AutocompletePipeline> autocomplete);
};

}  // namespace corvaline
