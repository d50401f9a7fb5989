#pragma once

#include <string_view>

#include "AutoComplete/Session/AutocompleteTextStyle.h"

namespace corvaline {

// Measures rendered text. The session's owner supplies one for the session's whole life; it is
// called only while the session is being mutated, on the owner's thread. Callers treat a width
// that is not a finite number of at least 0 as unmeasurable.
class AutocompleteTextMeasuring {
public:
    virtual ~AutocompleteTextMeasuring() = default;
    virtual double width(std::string_view text, const AutocompleteTextStyle& style) = 0;
};

}  // namespace corvaline
