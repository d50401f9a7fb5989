#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "SurfaceProductContracts/RawValueEnumeration.h"

namespace corvaline {

enum class GoogleDocsBrowserKind { chrome,
                                   safari };
std::string_view name(GoogleDocsBrowserKind kind);
template <> struct RawValueCases<GoogleDocsBrowserKind> {
    static constexpr std::array all{GoogleDocsBrowserKind::chrome, GoogleDocsBrowserKind::safari};
};

// Where the draft text came from.
enum class GoogleDocsDraftSource {
    // Read through accessibility and verified.
    verifiedAXDocumentText,
    // Verified document text, while the journal of typing since the last
    // authoritative read is kept.
    verifiedAXDocumentTextRetainingInputBuffer,
    // Verified document text followed by the text typed since that read.
    verifiedAXDocumentTextPlusInputBuffer,
    // The journal of typed text alone.
    inputBuffer,
};
std::string_view name(GoogleDocsDraftSource source);
template <> struct RawValueCases<GoogleDocsDraftSource> {
    static constexpr std::array all{GoogleDocsDraftSource::verifiedAXDocumentText,
                                    GoogleDocsDraftSource::verifiedAXDocumentTextRetainingInputBuffer,
                                    GoogleDocsDraftSource::verifiedAXDocumentTextPlusInputBuffer,
                                    GoogleDocsDraftSource::inputBuffer};
};

struct GoogleDocsSurfaceProductContract {
    std::string surfaceID;
    uint64_t revisionId = 0;
    GoogleDocsBrowserKind browserKind = GoogleDocsBrowserKind::chrome;
    std::string pageURL;
    // The document text the suggestion continues.
    std::string userDraft;
    GoogleDocsDraftSource draftSource = GoogleDocsDraftSource::verifiedAXDocumentText;

    bool operator==(const GoogleDocsSurfaceProductContract& other) const;
};

}  // namespace corvaline
