#include "Apps/GoogleDocs/Core/GoogleDocsTextNormalization.h"

#include "Platform/Core/UnicodeText.h"
#include "Platform/Core/UnicodeTextWalks.h"

namespace corvaline {

std::string GoogleDocsTextNormalization::normalized(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        // ASCII stays as it is, run by run.
        if (const std::size_t end = text::endOfASCIIRun(text, offset); end != offset) {
            result.append(text.substr(offset, end - offset));
            offset = end;
            continue;
        }
        const auto decoded = text::decodeScalar(text, offset);
        switch (decoded.scalar) {
            case U'\u00A0':
            case U'\u202F':
                result.push_back(' ');
                break;
            case U'\u200B':
            case U'\uFEFF':
                break;
            default:
                if (decoded.valid) {
                    result.append(text.substr(offset, decoded.length));
                } else {
                    text::appendScalar(result, decoded.scalar);
                }
        }
        offset += decoded.length;
    }
    return result;
}

bool GoogleDocsWhitespace::isCollapsibleSpace(char32_t scalar) {
    return scalar == U' ' || scalar == U'\u00A0' || scalar == U'\u202F';
}

bool GoogleDocsWhitespace::isCollapsibleSpaceOnly(std::string_view text) {
    if (text.empty()) return false;
    for (const char32_t scalar : text::scalars(text)) {
        if (!isCollapsibleSpace(scalar)) return false;
    }
    return true;
}

std::string GoogleDocsWhitespace::collapsingCollapsibleSpaceRuns(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    bool inRun = false;
    for (const char32_t scalar : text::scalars(text)) {
        if (isCollapsibleSpace(scalar)) {
            if (!inRun) result.push_back(' ');
            inRun = true;
            continue;
        }
        inRun = false;
        text::appendScalar(result, scalar);
    }
    return result;
}

}  // namespace corvaline
