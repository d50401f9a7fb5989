#include "Application/Runtime/Pipeline/Engine/AutocompleteModelExecutionOutcome.h"

namespace corvaline {

AutocompleteModelExecutionOutcome AutocompleteModelExecutionOutcome::chunk(AutocompleteModelChunk chunk) {
    return {Chunk{std::move(chunk)}};
}

AutocompleteModelExecutionOutcome AutocompleteModelExecutionOutcome::failed(std::string reason) {
    return {Failed{std::move(reason)}};
}

AutocompleteModelExecutionOutcome AutocompleteModelExecutionOutcome::cancelled() { return {Cancelled{}}; }

template class CaseVariant<
    AutocompleteModelExecutionOutcome::Chunk, AutocompleteModelExecutionOutcome::Failed,
    AutocompleteModelExecutionOutcome::Cancelled>;

}  // namespace corvaline
