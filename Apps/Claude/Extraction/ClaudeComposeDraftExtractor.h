#pragma once

// The user's draft from the Claude composer's "AXValue". An empty composer reports a lone line
// feed (or one static text and a line feed) and shows a single empty-editor paragraph holding
// the editor's trailing break; that decoration is recognised from the composer's children and
// gives the empty draft. Every other value is the draft as read.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/UnicodeText.h"
#include "SurfaceAdapters/Candidates/DOMClassText.h"
#include "Apps/Claude/Extraction/ClaudeFocusedEditableFinder.h"
#include "SurfaceAdapters/Candidates/SurfaceTextRange.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

// A selection in UTF-16 offsets of the composer's text.
using ClaudeTextRange = SurfaceTextRange;

// The case names are the raw values.
enum class ClaudeComposeDraftRepresentation { exactAXValue,
                                              emptyEditorDecoration };
std::string_view name(ClaudeComposeDraftRepresentation representation);
std::optional<ClaudeComposeDraftRepresentation> claudeComposeDraftRepresentation(std::string_view rawValue);

struct ClaudeComposeDraftRead {
    std::string draft;
    ClaudeComposeDraftRepresentation representation = ClaudeComposeDraftRepresentation::exactAXValue;
    bool operator==(const ClaudeComposeDraftRead&) const = default;
};

class ClaudeComposeDraftExtractor final {
public:
    ClaudeComposeDraftExtractor() = delete;

    using Reader = AXReading<AXUIElement>;

    static constexpr float readTimeout = 0.1f;

    static std::optional<ClaudeComposeDraftRead> read(
        const std::string& rawDraft, const ClaudeTextRange& selectedRange,
        const ClaudeFocusedEditableFinder::FocusedEditableCandidate& candidate, const Reader& reader);

    // Every entry split at white space, case unchanged; none when the attribute reads neither as
    // a list nor as a text.
    static std::optional<std::vector<std::string>> normalizedDOMClasses(const AXUIElement& element,
                                                                        const Reader& reader);

    // The editor writes its trailing break's class in mixed case ("ProseMirror-trailingBreak"):
    // it is recognised in any case.
    static bool isTrailingBreakClass(std::string_view name);

private:
    struct Decoration {
        enum class Kind { notDecorated,
                          decoratedEmpty,
                          decoratedText,
                          unreadable };
        Kind kind = Kind::notDecorated;
        std::string text{};
    };

    struct StaticTextShape {
        enum class Kind { none,
                          multiple,
                          unreadable,
                          text };
        Kind kind = Kind::none;
        std::string text{};
    };

    static bool has(const std::vector<std::string>& classes, std::string_view name);

    static bool isEmptyEditorParagraph(const std::vector<std::string>& classes);

    static Decoration emptyEditorDecoration(const AXUIElement& composer, const Reader& reader);

    static StaticTextShape staticTextShape(const AXUIElement& element, const Reader& reader, int remainingDepth);
};

}  // namespace corvaline
