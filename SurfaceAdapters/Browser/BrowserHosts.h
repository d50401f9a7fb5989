#pragma once

// The browsers that carry the web apps' rows: each one's bundle identifier and the name it is
// shown by. Constants; any thread.

#include <string_view>

namespace corvaline {

struct BrowserHostRecord {
    std::string_view bundleId;
    std::string_view displayName;
};

inline constexpr BrowserHostRecord chromeBrowserHost{"com.google.Chrome", "Google Chrome"};
inline constexpr BrowserHostRecord safariBrowserHost{"com.apple.Safari", "Safari"};

}  // namespace corvaline
