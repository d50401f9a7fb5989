#include "SurfaceAdapters/Candidates/DOMClassText.h"

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

namespace {

template <class IsSeparator>
std::vector<std::string> split(std::string_view text, IsSeparator isSeparator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    size_t offset = 0;
    while (offset < text.size()) {
        const auto decoded = text::decodeScalar(text, offset);
        const size_t length = decoded.length > 0 ? decoded.length : 1;
        if (isSeparator(decoded.scalar)) {
            if (offset > start) pieces.emplace_back(text.substr(start, offset - start));
            start = offset + length;
        }
        offset += length;
    }
    if (text.size() > start) pieces.emplace_back(text.substr(start));
    return pieces;
}

}  // namespace

std::vector<std::string> DOMClassText::splitAtWhiteSpace(std::string_view text) {
    return split(text, [](char32_t scalar) { return text::isWhiteSpace(scalar); });
}

std::vector<std::string> DOMClassText::splitAtWhiteSpaceAndListPunctuation(std::string_view text) {
    return split(text, [](char32_t scalar) {
        return scalar == U',' || scalar == U'[' || scalar == U']' || text::isWhiteSpace(scalar);
    });
}

}  // namespace corvaline
