#pragma once

// The page URL of a browser: from the focused web area, or from the selected tab's address
// field. Every read uses the caller's timeout.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

struct BrowserHostSelectedRoute {
    AXUIElement element;  // the address field
    std::optional<std::string> url{};
    std::optional<AXUIElement> selectedTab{};
};

class BrowserHostURLExtractor final {
public:
    BrowserHostURLExtractor() = delete;

    using Reader = AXReading<AXUIElement>;

    static constexpr float readTimeout = 0.025f;

    // Trimmed; absent when not URL-like; "https://" added unless an http(s) scheme is written.
    static std::optional<std::string> normalizedURLString(const std::optional<std::string>& text);
    static std::optional<std::string> normalizedURLString(std::string_view text);

    // The host of a page URL, lower-cased: the text normalized as above and parsed as URL
    // components. Absent when either fails or the URL names no host. Every page check that
    // compares hosts reads them here.
    static std::optional<std::string> normalizedHost(std::string_view text);

    // The element itself or its nearest ancestor with the web-area role, among at most 25.
    static std::optional<AXUIElement> focusedWebArea(const AXUIElement& from, const Reader& reader,
                                                     float timeout = readTimeout);

    // The address field and the selected tab of a window, in one bounded depth-first scan.
    static std::optional<BrowserHostSelectedRoute> findSelectedTabAddressRoute(const AXUIElement& window,
                                                                               const Reader& reader,
                                                                               float timeout = readTimeout);

private:
    static constexpr int maxDepth = 10;
    static constexpr int maxVisited = 600;
    static constexpr size_t maxChildren = 80;

    struct Scan;

    static bool isAddressFieldDescription(std::string_view identifier, std::string_view description);
    static bool isActiveTabIdentifier(std::string_view identifier);
    static void visit(const AXUIElement& node, int depth, Scan& scan, const Reader& reader, float timeout);
};

}  // namespace corvaline
