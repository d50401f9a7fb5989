#include "SurfaceAdapters/Gmail/Browser/Extraction/GmailBrowserSurfaceAdapter.h"

#include <set>

namespace corvaline {

std::string_view name(GmailPostCaretBoundaryRead boundary) {
    switch (boundary) {
        case GmailPostCaretBoundaryRead::bodyEnd: return "bodyEnd";
        case GmailPostCaretBoundaryRead::safariTrailingAXWhitespaceArtifact: return "safariTrailingAXWhitespaceArtifact";
        case GmailPostCaretBoundaryRead::content: return "content";
        case GmailPostCaretBoundaryRead::unresolved: return "unresolved";
    }
    return "unresolved";
}

std::vector<int64_t> GmailBrowserSurfaceAdapter::postCaretSampleLengths(int64_t upTo) {
    std::vector<int64_t> lengths;
    std::set<int64_t> seen;
    const auto offer = [&](int64_t length) {
        if (length >= 1 && length <= upTo && seen.insert(length).second) lengths.push_back(length);
    };
    for (const int64_t length : {upTo, int64_t{96}, int64_t{64}, int64_t{48}, int64_t{32}}) offer(length);
    for (int64_t length = std::min<int64_t>(upTo, 32); length >= 1; --length) offer(length);
    return lengths;
}

}  // namespace corvaline
