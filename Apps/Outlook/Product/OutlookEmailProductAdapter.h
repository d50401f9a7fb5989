#pragma once

#include <memory>
#include <vector>

#include "Apps/Outlook/Contract/OutlookSurfaceProductContract.h"
#include "ProductAdapters/ProductContextEvidenceResolver.h"
#include "ProductWritingContracts/EmailProductWritingContract.h"
#include "ProductWritingContracts/EmailPromptSerializationMeasuring.h"

namespace corvaline {

class OutlookEmailContextBuilder final {
public:
    explicit OutlookEmailContextBuilder(std::shared_ptr<const EmailPromptSerializationMeasuring> promptSerializationMeasurer);

    EmailProductWritingContract contract(const OutlookSurfaceProductContract& contract);

    const std::shared_ptr<ProductContextEvidenceResolver<std::vector<ContextTextBlock>>>& evidenceResolver() const {
        return evidenceResolver_;
    }

private:
    std::shared_ptr<ProductContextEvidenceResolver<std::vector<ContextTextBlock>>> evidenceResolver_;
    std::shared_ptr<const EmailPromptSerializationMeasuring> promptSerializationMeasurer_;
};

// Outlook's surface product contract to the e-mail writing contract, measured with the
// pipeline's own e-mail writing adapter. Made once per product runtime; called on the
// main thread for every surface read. Copies share one builder.
struct OutlookEmailProductAdapter {
    std::shared_ptr<OutlookEmailContextBuilder> contextBuilder;

    explicit OutlookEmailProductAdapter(std::shared_ptr<const EmailPromptSerializationMeasuring> promptSerializationMeasurer);

    EmailProductWritingContract emailContract(const OutlookSurfaceProductContract& contract) const;
};

}  // namespace corvaline
