#pragma once

// Numbers shown by the Docs toolbar: "11", "10.5", "100%", "Font size 12".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

class GoogleDocsToolbarNumbers final {
public:
    GoogleDocsToolbarNumbers() = delete;

    // The maximal runs of numeric characters (any Unicode number) and "."; every other character
    // separates, empty runs are dropped.
    static std::vector<std::string> numericRuns(std::string_view text);
    // The whole text read as a decimal number in the C locale, when finite and above 0.
    static std::optional<double> positiveDecimal(std::string_view text);
    // The first run that reads as a positive decimal.
    static std::optional<double> firstPositiveRun(std::string_view text);
};

}  // namespace corvaline
