#pragma once

#include "Platform/Core/UnicodeText.h"
#include "Platform/Desktop/Font.h"

#include "Tests/Apps/GoogleDocs/GoogleDocsSurfaceReadTestSupport.h"

#include <optional>
#include <string>

namespace corvaline::testing {

inline int64_t units(const std::string& text) { return static_cast<int64_t>(text::utf16Length(text)); }

// Chrome's Calibri document end, measured with Arial at the visual size of 11 points; its last
// line starts at x 292.
inline constexpr double rendererSize = 11 * 1.3333333333333333;
inline constexpr double lineLeft = 292;
inline const std::string lastLine = "to share the notes";

// A Chrome document end whose read the journal adopted, and the page after the user typed more
// at its end.
class GoogleDocsProjectionTest : public GoogleDocsSurfaceReadTest {
protected:
    // An authoritative read adopted by the journal: its anchor, projected to `typed` more.
    void adoptAuthoritativeRead() {
        openChrome();
        const auto read = facts();
        ASSERT_TRUE(read);
        ASSERT_TRUE(read->selectionProjectionAnchor);
        anchor = read->selectionProjectionAnchor;
        base = read->userDraft;
    }

    // The page after the user typed `typed` at the document end: the text, the selections, the
    // last line and the caret all move along.
    void type(const std::string& typed) {
        const std::string raw = rawText();
        // Before the line breaks that precede the marker.
        auto end = raw.rfind(docsMarker);
        while (end > 0 && (raw[end - 1] == '\n' || raw[end - 1] == '\r')) --end;
        setString("text-target", "AXValue", raw.substr(0, end) + typed + raw.substr(end));
        setRange("text-target", anchor->reportedSelectionUTF16Location() + units(typed));
        const auto group = *reader.textRangeAttribute("AXSelectedTextRange", element("semantic-group"), 0.03f);
        setRange("semantic-group", group.location + units(typed));
        // The paragraph's font, now for its new last character.
        host->modifyElement(processIdentifier, "semantic-group", [&](ax::SimulatedElement& node) {
            auto& answers = node.parameterized["AXAttributedStringForRange"];
            auto moved = answers.front();
            moved.parameter = ax::Value::range({group.location + units(typed) - 1, 1});
            answers.push_back(moved);
        });
        const std::string line = lastLine + typed;
        setString("fragment-2", "AXValue", line);
        setRange("fragment-2", units(line));
        const double width = desktop::Font::named("Arial", rendererSize)->width(line);
        setFrame("fragment-2", {100, 330, width, 17});
        setFrame("caret", {lineLeft + width, 330, 2, 17});
        typedText = typed;
    }

    // The journal's projection of the typed text; its proof may expect the caret or the raw end
    // elsewhere, or no marker.
    Buffer journal(std::optional<int64_t> reportedShift = std::nullopt, std::optional<int32_t> process = std::nullopt,
                   std::optional<int64_t> rawEnd = std::nullopt, bool markerless = false) const {
        const std::string projected = base + typedText;
        const auto length = units(projected);
        auto reported = *anchor->expectedReportedSelectionLocation(length);
        if (reportedShift) reported += *reportedShift;
        return Buffer({.text = typedText,
                       .surfaceID = surfaceID,
                       .baseDraft = base,
                       .isAppendOnlySinceBaseDraft = true,
                       .truthScopeID = "scope",
                       .expectedDocumentID = "1AbC_dEf-123",
                       .expectedDocumentTabID = "t.0",
                       .processIdentifier = process,
                       .projectedSelectionProof = GoogleDocsProjectedSelectionProof::make(
                           surfaceID, length, rawEnd.value_or(*anchor->expectedRawAXSemanticEndLocation(length)),
                           reported,
                           markerless ? std::nullopt : anchor->terminalMarkerIdentifier())});
    }
    std::optional<GoogleDocsSuggestionSurfaceRead> projectedRead(const Buffer& buffer) {
        return core->projectedSuggestionSurfaceRead(*candidate, 9, buffer, surfaceID, base, reader);
    }

    std::optional<GoogleDocsSelectionProjectionAnchor> anchor;
    std::string base;
    std::string typedText;
};

}  // namespace corvaline::testing
