#include "SurfaceAdapters/GoogleDocs/Core/Extraction/GoogleDocsDraftExtractor.h"

namespace corvaline {

std::string GoogleDocsDraftExtractor::joinedDocumentFragments(const std::vector<std::string>& fragments) {
    std::string result;
    for (const auto& fragment : fragments) {
        if (fragment.empty()) continue;
        if (!result.empty() && !shouldAppendWithoutSpace(result, fragment)) result.push_back(' ');
        result += fragment;
    }
    return result;
}

bool GoogleDocsDraftExtractor::shouldAppendWithoutSpace(std::string_view previous, std::string_view next) {
    if (previous.empty() || next.empty()) return false;
    if (text::isPunctuation(text::decodeScalar(next, 0).scalar)) return true;
    const auto last = text::graphemes(previous).back();
    return last == "(" || last == "[" || last == "{";
}

bool GoogleDocsDraftExtractor::isBlank(std::string_view text) {
    return text::trimmingWhiteSpaceAndNewlines(GoogleDocsTextNormalization::normalized(text)).empty();
}

}  // namespace corvaline
