#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceIdentity.h"

#include "Apps/GoogleDocs/Core/GoogleDocsBrowserURLPolicy.h"
#include "Apps/GoogleDocs/Core/GoogleDocsPercentEncoding.h"
#include "Platform/Core/UnicodeText.h"

#include <cmath>
#include <limits>

namespace corvaline {

namespace {

constexpr std::string_view prefix = "googleDocs.";
constexpr std::string_view unknownDocument = "unknown-document";
constexpr std::string_view unknownTab = "unknown-tab";

// The text between the separators `index` and `index + 1` (0 is the first ":"); absent unless
// both exist.
std::optional<std::string_view> component(std::string_view surfaceID, int index) {
    if (!surfaceID.starts_with(prefix)) return std::nullopt;
    std::size_t start = surfaceID.find(':');
    for (int skipped = 0; skipped < index && start != std::string_view::npos; ++skipped) {
        start = surfaceID.find(':', start + 1);
    }
    if (start == std::string_view::npos) return std::nullopt;
    const auto end = surfaceID.find(':', start + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return surfaceID.substr(start + 1, end - start - 1);
}

std::optional<std::string> parsedComponent(std::string_view surfaceID, int index, std::string_view placeholder) {
    const auto raw = component(surfaceID, index);
    if (!raw) return std::nullopt;
    auto decoded = GoogleDocsPercentEncoding::decodedOrUnchanged(*raw);
    if (decoded.empty() || decoded == placeholder) return std::nullopt;
    return decoded;
}

}  // namespace

int64_t GoogleDocsSurfaceIdentity::frameComponent(double value) {
    if (!std::isfinite(value)) return 0;
    const double rounded = std::round(value);
    // 2^63 is the first double past the range; -2^63 is still in it.
    if (rounded >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (rounded < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(rounded);
}

std::string GoogleDocsSurfaceIdentity::surfaceID(GoogleDocsBrowserKind browserKind, std::string_view pageURL,
                                                 std::string_view webAreaTitle, const SuggestionRect& composeFrame) {
    const std::optional<std::string> url{std::string(pageURL)};
    const auto title = text::trimmingWhiteSpaceAndNewlines(webAreaTitle);
    std::string document;
    if (auto id = GoogleDocsBrowserURLPolicy::documentID(url)) {
        document = std::move(*id);
    } else {
        document = title.empty() ? std::string(unknownDocument) : std::string(title);
    }
    const std::string tab = GoogleDocsBrowserURLPolicy::documentTabID(url).value_or(std::string(unknownTab));

    // A frame with non-finite parts is not standardized: NaN would spread to every value.
    const bool finite = std::isfinite(composeFrame.x) && std::isfinite(composeFrame.y) &&
                        std::isfinite(composeFrame.width) && std::isfinite(composeFrame.height);
    const SuggestionRect frame = finite ? composeFrame.standardized() : composeFrame;
    std::string result(prefix);
    result += browserKind == GoogleDocsBrowserKind::safari ? "safari" : "chrome";
    result += ':';
    result += GoogleDocsPercentEncoding::encodedComponent(document);
    result += ':';
    result += GoogleDocsPercentEncoding::encodedComponent(tab);
    result += ':';
    result += std::to_string(frameComponent(frame.x)) + "x" + std::to_string(frameComponent(frame.y)) + "x" +
              std::to_string(frameComponent(frame.width)) + "x" + std::to_string(frameComponent(frame.height));
    return result;
}

std::optional<std::string> GoogleDocsSurfaceIdentity::documentID(std::string_view surfaceID) {
    return parsedComponent(surfaceID, 0, unknownDocument);
}

std::optional<std::string> GoogleDocsSurfaceIdentity::documentTabID(std::string_view surfaceID) {
    return parsedComponent(surfaceID, 1, unknownTab);
}

}  // namespace corvaline
