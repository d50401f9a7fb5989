#include "Apps/Gmail/Extraction/GmailComposeBodySplitter.h"

#include "Platform/Core/UnicodeText.h"

namespace corvaline {

std::optional<GmailComposeBodySplit> GmailComposeBodySplitter::split(std::string_view rawBody,
                                                                     const GmailTextRange& selectedRange) {
    if (selectedRange.location < 0 || selectedRange.length != 0) return std::nullopt;
    const auto cut = text::utf8OffsetFromUTF16(rawBody, static_cast<size_t>(selectedRange.location));
    if (!cut) return std::nullopt;
    return GmailComposeBodySplit{.userDraft = std::string(rawBody.substr(0, *cut)),
                                 .rawPostCaretContext = std::string(rawBody.substr(*cut))};
}

}  // namespace corvaline
