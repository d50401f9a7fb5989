#pragma once

#include <string_view>

namespace corvaline::GoogleDocsDraftProofCompatibility {

// The page's text sometimes shows a trailing blank or zero-width character the user never typed:
// the live draft is the expected draft followed by one or two UTF-16 units, each white space, a
// line break, U+200B or U+FEFF. Equal drafts are no read-ahead.
bool hasIgnorableLiveDraftReadAhead(std::string_view liveDraft, std::string_view expectedDraft);

}  // namespace corvaline::GoogleDocsDraftProofCompatibility
