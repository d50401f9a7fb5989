#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "Platform/Core/CaseVariant.h"
#include "Platform/Core/SharedText.h"

namespace corvaline {

// How one draft became the next, compared by bytes.
struct AutocompleteTextEditKind {
    // The second draft is the first with text appended.
    struct Inserted {
        std::string text;
        bool operator==(const Inserted&) const = default;
    };
    // Text was removed from the end of the first draft.
    struct DeletedBackward {
        std::string text;
        bool operator==(const DeletedBackward&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    CaseVariant<Inserted, DeletedBackward, Unknown> value;

    static AutocompleteTextEditKind inserted(std::string text);
    static AutocompleteTextEditKind deletedBackward(std::string text);
    static AutocompleteTextEditKind unknown();
    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const AutocompleteTextEditKind&) const = default;
};
extern template class CaseVariant<
    AutocompleteTextEditKind::Inserted, AutocompleteTextEditKind::DeletedBackward,
    AutocompleteTextEditKind::Unknown>;

// One change of one field between two revisions.
struct AutocompleteTextEdit {
    std::string surfaceID;
    uint64_t fromRevisionId = 0;
    uint64_t toRevisionId = 0;
    SharedText beforeDraft;
    SharedText afterDraft;
    AutocompleteTextEditKind kind = AutocompleteTextEditKind::unknown();

    bool operator==(const AutocompleteTextEdit&) const = default;
};

}  // namespace corvaline
