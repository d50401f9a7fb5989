#include "Apps/GoogleDocs/Safari/GoogleDocsSafariSurfaceAdapter.h"

#include "Apps/GoogleDocs/Safari/GoogleDocsSafariSurfaceHost.h"
#include "Platform/Core/Concurrency/SerialQueue.h"

namespace corvaline {

using Adapter = GoogleDocsSafariSurfaceAdapter;

Adapter::GoogleDocsSafariSurfaceAdapter()
    : GoogleDocsSafariSurfaceAdapter(std::make_shared<SerialQueue>("com.corvaline.google-docs.safari.structural-discovery")) {}

Adapter::GoogleDocsSafariSurfaceAdapter(std::shared_ptr<SerialQueue> discoveryQueue)
    : GoogleDocsSafariSurfaceAdapter(std::make_shared<GoogleDocsSafariSurfaceHost>(), std::move(discoveryQueue)) {}

Adapter::GoogleDocsSafariSurfaceAdapter(std::shared_ptr<GoogleDocsSafariSurfaceHost> host,
                                        std::shared_ptr<SerialQueue> discoveryQueue)
    : GoogleDocsSurfaceAdapterReads(host, std::move(discoveryQueue)), host_(std::move(host)) {}

void Adapter::recordFontSizeProof(std::string_view surfaceID, std::string_view text,
                                  const SuggestionPlacement& beforePlacement,
                                  const SuggestionPlacement& afterPlacement) const {
    host_->safariPlacementReader().fontSizeCalibrator().recordPasteProof(surfaceID, text, beforePlacement, afterPlacement);
}

}  // namespace corvaline
