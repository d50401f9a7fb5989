#pragma once

// The tie between the user's draft and the caret positions the browser reports, taken at one
// authoritative read, and the proof the draft journal derives from it for a predicted draft.
// Semantic positions count UTF-16 units of the normalized draft, raw ones of the accessibility
// text, reported ones of the browser's "AXSelectedTextRange".

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline {

class GoogleDocsSelectionProjectionAnchor final {
public:
    // Absent when the semantic end or the reported location is negative, or the raw end
    // (the semantic end when not given) lies before the semantic end.
    static std::optional<GoogleDocsSelectionProjectionAnchor> make(int64_t semanticEndUTF16Location,
                                                                   std::optional<int64_t> rawAXSemanticEndUTF16Location,
                                                                   int64_t reportedSelectionUTF16Location);
    // Also absent when the marker is not a UUID.
    static std::optional<GoogleDocsSelectionProjectionAnchor> make(int64_t semanticEndUTF16Location,
                                                                   std::optional<int64_t> rawAXSemanticEndUTF16Location,
                                                                   int64_t reportedSelectionUTF16Location,
                                                                   std::optional<std::string> terminalMarkerIdentifier);

    int64_t semanticEndUTF16Location() const { return semanticEnd_; }
    int64_t rawAXSemanticEndUTF16Location() const { return rawEnd_; }
    int64_t reportedSelectionUTF16Location() const { return reported_; }
    const std::optional<std::string>& terminalMarkerIdentifier() const { return marker_; }

    // Typing moves all three positions together: for a draft of UTF-16 length s, the
    // positions shift by s minus the anchored semantic end. Absent for a negative s, an
    // overflow or a negative result.
    std::optional<int64_t> expectedReportedSelectionLocation(int64_t semanticEndUTF16Location) const;
    std::optional<int64_t> expectedRawAXSemanticEndLocation(int64_t semanticEndUTF16Location) const;

    bool operator==(const GoogleDocsSelectionProjectionAnchor&) const = default;

private:
    GoogleDocsSelectionProjectionAnchor() = default;

    int64_t semanticEnd_ = 0;
    int64_t rawEnd_ = 0;
    int64_t reported_ = 0;
    std::optional<std::string> marker_;
};

// Where the caret must be if the journal's projection is right.
class GoogleDocsProjectedSelectionProof final {
public:
    // The anchor's checks, and a non-empty surface identifier.
    static std::optional<GoogleDocsProjectedSelectionProof> make(std::string surfaceID,
                                                                 int64_t expectedSemanticEndUTF16Location,
                                                                 std::optional<int64_t> expectedRawAXSemanticEndUTF16Location,
                                                                 int64_t expectedReportedSelectionUTF16Location);
    static std::optional<GoogleDocsProjectedSelectionProof> make(std::string surfaceID,
                                                                 int64_t expectedSemanticEndUTF16Location,
                                                                 std::optional<int64_t> expectedRawAXSemanticEndUTF16Location,
                                                                 int64_t expectedReportedSelectionUTF16Location,
                                                                 std::optional<std::string> terminalMarkerIdentifier);

    const std::string& surfaceID() const { return surfaceID_; }
    int64_t expectedSemanticEndUTF16Location() const { return semanticEnd_; }
    int64_t expectedRawAXSemanticEndUTF16Location() const { return rawEnd_; }
    int64_t expectedReportedSelectionUTF16Location() const { return reported_; }
    const std::optional<std::string>& terminalMarkerIdentifier() const { return marker_; }

    // The surface identifier compares as an ordinary string.
    bool operator==(const GoogleDocsProjectedSelectionProof& other) const;

private:
    GoogleDocsProjectedSelectionProof() = default;

    std::string surfaceID_;
    int64_t semanticEnd_ = 0;
    int64_t rawEnd_ = 0;
    int64_t reported_ = 0;
    std::optional<std::string> marker_;
};

}  // namespace corvaline
