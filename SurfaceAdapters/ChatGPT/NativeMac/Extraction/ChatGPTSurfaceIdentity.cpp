#include "SurfaceAdapters/ChatGPT/NativeMac/Extraction/ChatGPTSurfaceIdentity.h"

#include "Platform/Core/Identifiers.h"

namespace corvaline {

std::string ChatGPTSurfaceIdentity::stableHash(std::string_view text) { return lowerHex64(fnv1a64(text)); }

}  // namespace corvaline
