#pragma once

#include "Accessibility/AXReading.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

// Splitting the text form of a DOM class list. Each reader of a web tree keeps its own rule
// for which characters part two classes; these are the two splits they are built from.
class DOMClassText final {
public:
    DOMClassText() = delete;

    // At every Unicode White_Space character, empty pieces dropped.
    static std::vector<std::string> splitAtWhiteSpace(std::string_view text);
    // At white space and at ",", "[" and "]", empty pieces dropped.
    static std::vector<std::string> splitAtWhiteSpaceAndListPunctuation(std::string_view text);

    // "AXDOMClassList" as a list of texts, unchanged; as one text, split by `split`; else none.
    template <class Element, class Split>
    static std::vector<std::string> classList(const Element& element, const AXReading<Element>& reader, float timeout,
                                              Split split) {
        auto list = reader.stringListAttribute("AXDOMClassList", element, timeout);
        if (!list) return {};
        // Readers hand a single text back as a one-entry list; only a text is split.
        if (list->size() == 1) {
            if (const auto single = reader.stringAttribute("AXDOMClassList", element, timeout)) return split(*single);
        }
        return std::move(*list);
    }
};

}  // namespace corvaline
