#pragma once

// The user's draft in a Codex writing field. An empty field does not read as empty: its value can
// be a lone line break or the placeholder line the app shows. Such a value becomes an empty draft
// only when three signs agree: a collapsed caret at the very start, a value that is a lone line
// break or looks like a placeholder, and a placeholder decoration in the field's tree (which the
// surface adapter probes and passes in).

#include "SurfaceAdapters/Candidates/SurfaceTextRange.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvaline {

// "AXSelectedTextRange" in UTF-16 code units.
using CodexTextRange = SurfaceTextRange;

class CodexDraftNormalizer final {
public:
    CodexDraftNormalizer() = delete;

    // The value with no-break spaces as spaces and line and paragraph separators as line feeds.
    static std::string normalizedText(std::string_view rawDraft);

    static std::string normalize(std::string_view rawDraft, const CodexTextRange& selectedRange,
                                 std::string_view placeholder, bool hasEmptyPlaceholderDecoration);

    // The trimmed text equals the field's own trimmed placeholder, or is one of the app's
    // placeholder lines once dashes, case and spacing are set aside.
    static bool isEmptyComposerPlaceholder(std::string_view text, std::string_view placeholder);

    // Dashes and hyphens as spaces, trimmed, lower-cased, white-space runs as single spaces.
    static std::string codexComposerPlaceholderNormalized(std::string_view line);
    static bool isCodexComposerPlaceholderLine(std::string_view line);
};

}  // namespace corvaline
