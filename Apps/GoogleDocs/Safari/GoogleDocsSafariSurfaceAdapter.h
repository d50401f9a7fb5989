#pragma once

// The one entry point of Docs reading in Safari, kept by the runtime for the life of the process:
// the reads both browsers offer over a Safari host, every one authoritative and falling back to
// discovery when the cached editor misses. Safari pastes its output itself, so there are no
// injection reads; a completed paste teaches the host's font-size calibrator.

#include "Apps/GoogleDocs/Core/GoogleDocsSurfaceAdapterReads.h"
#include "SuggestionHandoff/SuggestionSurfaceState.h"

#include <memory>
#include <string_view>

namespace corvaline {

class GoogleDocsSafariSurfaceHost;
class SerialQueue;

class GoogleDocsSafariSurfaceAdapter final : public GoogleDocsSurfaceAdapterReads {
public:
    GoogleDocsSafariSurfaceAdapter();
    // Discovery walks on `discoveryQueue` instead of a queue of its own.
    explicit GoogleDocsSafariSurfaceAdapter(std::shared_ptr<SerialQueue> discoveryQueue);

    // A completed paste, for the font-size calibration of the surface; its outcome is not used.
    void recordFontSizeProof(std::string_view surfaceID, std::string_view text, const SuggestionPlacement& beforePlacement,
                             const SuggestionPlacement& afterPlacement) const;

private:
    GoogleDocsSafariSurfaceAdapter(std::shared_ptr<GoogleDocsSafariSurfaceHost> host,
                                   std::shared_ptr<SerialQueue> discoveryQueue);

    // The core's host, which teaches its calibrator through here.
    std::shared_ptr<GoogleDocsSafariSurfaceHost> host_;
};

}  // namespace corvaline
