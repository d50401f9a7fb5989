#pragma once

#include <string>
#include <vector>

namespace corvaline {

// Joins the text fragments an app splits one line over: each fragment has its
// non-breaking spaces made plain and is trimmed (and, when asked, its inner whitespace
// collapsed); fragments go together with one space, except before closing punctuation
// and after an opening bracket.
struct InlineFragmentJoining {
    static std::string joined(const std::vector<std::string>& fragments, bool collapsesInnerWhitespace);
};

}  // namespace corvaline
