#pragma once

#include <string>
#include <variant>

#include "AutoComplete/Session/AutocompleteModelChunk.h"
#include "Platform/Core/CaseVariant.h"

namespace corvaline {

// How one model execution ended.
struct AutocompleteModelExecutionOutcome {
    struct Chunk {
        AutocompleteModelChunk chunk;
        bool operator==(const Chunk&) const = default;
    };
    // No usable generation; the reason is a short label.
    struct Failed {
        std::string reason;
        bool operator==(const Failed&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    CaseVariant<Chunk, Failed, Cancelled> value;

    static AutocompleteModelExecutionOutcome chunk(AutocompleteModelChunk chunk);
    static AutocompleteModelExecutionOutcome failed(std::string reason);
    static AutocompleteModelExecutionOutcome cancelled();
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const AutocompleteModelExecutionOutcome&) const = default;
};
extern template class CaseVariant<
    AutocompleteModelExecutionOutcome::Chunk, AutocompleteModelExecutionOutcome::Failed,
    AutocompleteModelExecutionOutcome::Cancelled>;

}  // namespace corvaline
