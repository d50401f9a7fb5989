#include "Apps/OpenAIDesktop/Codex/Extraction/CodexDraftNormalizer.h"

#include "Platform/Core/UnicodeText.h"

#include <array>
#include <algorithm>

namespace corvaline {

namespace {

// The placeholder lines the app shows, in their normalized form.
constexpr std::array<std::string_view, 4> placeholderLines = {
    "ask codex", "ask for follow up changes", "do anything", "add an optional comment\u2026"};

bool isPlaceholderDash(char32_t scalar) { return (scalar >= 0x2010 && scalar <= 0x2014) || scalar == U'-'; }

template <class Replace>
std::string mapScalars(std::string_view text, Replace replace) {
    std::string mapped;
    mapped.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        const auto decoded = text::decodeScalar(text, position);
        const size_t length = decoded.length > 0 ? decoded.length : 1;
        if (const char* replacement = replace(decoded.scalar)) {
            mapped += replacement;
        } else {
            mapped.append(text.substr(position, length));
        }
        position += length;
    }
    return mapped;
}

}  // namespace

std::string CodexDraftNormalizer::normalizedText(std::string_view rawDraft) {
    return mapScalars(rawDraft, [](char32_t scalar) -> const char* {
        if (scalar == 0x00A0) return " ";
        if (scalar == 0x2028 || scalar == 0x2029) return "\n";
        return nullptr;
    });
}

std::string CodexDraftNormalizer::normalize(std::string_view rawDraft, const CodexTextRange& selectedRange,
                                            std::string_view placeholder, bool hasEmptyPlaceholderDecoration) {
    auto text = normalizedText(rawDraft);
    if (text.empty()) return {};
    if (!hasEmptyPlaceholderDecoration || selectedRange.location != 0 || selectedRange.length != 0) return text;
    if (text == "\n" || isEmptyComposerPlaceholder(text, placeholder)) return {};
    return text;
}

bool CodexDraftNormalizer::isEmptyComposerPlaceholder(std::string_view text, std::string_view placeholder) {
    const auto trimmed = text::trimmingWhiteSpaceAndNewlines(text);
    if (trimmed.empty()) return false;
    const auto ownPlaceholder = text::trimmingWhiteSpaceAndNewlines(placeholder);
    if (!ownPlaceholder.empty() && text::canonicallyEquivalent(trimmed, ownPlaceholder)) return true;
    return isCodexComposerPlaceholderLine(trimmed);
}

std::string CodexDraftNormalizer::codexComposerPlaceholderNormalized(std::string_view line) {
    const auto spaced = mapScalars(line, [](char32_t scalar) -> const char* {
        return isPlaceholderDash(scalar) ? " " : nullptr;
    });
    const auto lower = text::lowercased(text::trimmingWhiteSpaceAndNewlines(spaced));
    std::string joined;
    size_t position = 0;
    size_t pieceStart = 0;
    const auto flush = [&](size_t end) {
        if (end <= pieceStart) return;
        if (!joined.empty()) joined.push_back(' ');
        joined.append(lower, pieceStart, end - pieceStart);
    };
    while (position < lower.size()) {
        const auto decoded = text::decodeScalar(lower, position);
        const size_t length = decoded.length > 0 ? decoded.length : 1;
        if (text::isWhiteSpace(decoded.scalar)) {
            flush(position);
            pieceStart = position + length;
        }
        position += length;
    }
    flush(lower.size());
    return joined;
}

bool CodexDraftNormalizer::isCodexComposerPlaceholderLine(std::string_view line) {
    const auto normalized = codexComposerPlaceholderNormalized(line);
    return std::find(placeholderLines.begin(), placeholderLines.end(), normalized) != placeholderLines.end();
}

}  // namespace corvaline
