#include "Apps/GoogleDocs/Proofs/GoogleDocsDraftProofCompatibility.h"

#include "Platform/Core/UnicodeText.h"
#include "SuggestionHandoff/SuggestionTextBytes.h"

namespace corvaline::GoogleDocsDraftProofCompatibility {

bool hasIgnorableLiveDraftReadAhead(std::string_view liveDraft, std::string_view expectedDraft) {
    if (!SuggestionTextBytes::hasPrefix(liveDraft, expectedDraft)) return false;
    const std::string_view rest = liveDraft.substr(expectedDraft.size());
    if (rest.empty() || text::utf16Length(rest) > 2) return false;
    for (const char32_t scalar : text::scalars(rest)) {
        if (!text::isWhiteSpace(scalar) && !text::isNewline(scalar) && scalar != U'\u200B' && scalar != U'\uFEFF') {
            return false;
        }
    }
    return true;
}

}  // namespace corvaline::GoogleDocsDraftProofCompatibility
