#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailScopedStructureSearch.h"

namespace corvaline {

std::vector<std::string> GmailScopedStructureSearch::splitClassPieces(std::string_view entry) {
    static constexpr std::string_view trimmed = " []\n\t";
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= entry.size()) {
        const size_t comma = std::min(entry.find(',', start), entry.size());
        auto piece = entry.substr(start, comma - start);
        const auto first = piece.find_first_not_of(trimmed);
        if (first != std::string_view::npos) {
            piece = piece.substr(first, piece.find_last_not_of(trimmed) - first + 1);
            pieces.emplace_back(piece);
        }
        start = comma + 1;
    }
    return pieces;
}

}  // namespace corvaline
