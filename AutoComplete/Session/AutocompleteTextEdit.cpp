#include "AutoComplete/Session/AutocompleteTextEdit.h"

namespace corvaline {

AutocompleteTextEditKind AutocompleteTextEditKind::inserted(std::string text) { return {Inserted{std::move(text)}}; }

AutocompleteTextEditKind AutocompleteTextEditKind::deletedBackward(std::string text) {
    return {DeletedBackward{std::move(text)}};
}

AutocompleteTextEditKind AutocompleteTextEditKind::unknown() { return {Unknown{}}; }

template class CaseVariant<
    AutocompleteTextEditKind::Inserted, AutocompleteTextEditKind::DeletedBackward,
    AutocompleteTextEditKind::Unknown>;

}  // namespace corvaline
