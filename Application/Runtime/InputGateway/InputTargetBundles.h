#pragma once

// How the input gateway reads bundle identifiers: trimmed of white space and newlines, and
// absent when nothing is left.

#include <cstdint>
#include <optional>
#include <string>

namespace corvaline::inputgateway {

std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text);
// The bundle of the application with that positive process identifier: the front one's when it
// is in front, else the running one's.
std::optional<std::string> bundleIdOfProcess(std::optional<int32_t> processIdentifier);
// The bundle of the running application with that process identifier.
std::optional<std::string> runningBundleIdOfProcess(int32_t processIdentifier);
// Whether the catalogue gives the bundle dedicated support (this application's own bundle aside).
bool isDedicatedIntegration(const std::optional<std::string>& bundleId);

}  // namespace corvaline::inputgateway
