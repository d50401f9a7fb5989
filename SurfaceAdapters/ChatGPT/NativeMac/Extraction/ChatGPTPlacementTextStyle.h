#pragma once

// The font rules the placement extractors of every product share.

#include "Platform/Accessibility/AXValue.h"
#include "SurfaceAdapters/Common/Placement/SurfaceAdapterTextStyle.h"

#include <optional>
#include <string>

namespace corvaline {

class ChatGPTPlacementExtractor final {
public:
    ChatGPTPlacementExtractor() = delete;

    // The name trimmed of white space and line breaks (empty counts as absent), the size only when
    // finite and above 0; absent when neither is left.
    static std::optional<SurfaceAdapterTextStyle> textStyle(const std::optional<std::string>& fontName,
                                                            std::optional<double> fontSize);

    // "AXFontName" when it is text, "AXFontSize" when it is a number.
    static std::optional<SurfaceAdapterTextStyle> textStyle(const ax::Dictionary& fontDictionary);
};

}  // namespace corvaline
