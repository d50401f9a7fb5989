#pragma once

#include <memory>
#include <vector>

#include "Apps/Gmail/Contract/GmailSurfaceProductContract.h"
#include "ProductAdapters/ProductContextEvidenceResolver.h"
#include "ProductWritingContracts/EmailProductWritingContract.h"
#include "ProductWritingContracts/EmailPromptSerializationMeasuring.h"

namespace corvaline {

class GmailEmailContextBuilder final {
public:
    explicit GmailEmailContextBuilder(std::shared_ptr<const EmailPromptSerializationMeasuring> promptSerializationMeasurer);

    EmailProductWritingContract contract(const GmailSurfaceProductContract& contract);

    const std::shared_ptr<ProductContextEvidenceResolver<std::vector<ContextTextBlock>>>& evidenceResolver() const {
        return evidenceResolver_;
    }

private:
    std::shared_ptr<ProductContextEvidenceResolver<std::vector<ContextTextBlock>>> evidenceResolver_;
    std::shared_ptr<const EmailPromptSerializationMeasuring> promptSerializationMeasurer_;
};

// Gmail's surface product contract to the e-mail writing contract, measured with the
// pipeline's own e-mail writing adapter. Made once per product runtime; called on the
// main thread for every surface read. Copies share one builder.
struct GmailEmailProductAdapter {
    std::shared_ptr<GmailEmailContextBuilder> contextBuilder;

    explicit GmailEmailProductAdapter(std::shared_ptr<const EmailPromptSerializationMeasuring> promptSerializationMeasurer);

    EmailProductWritingContract emailContract(const GmailSurfaceProductContract& contract) const;
};

}  // namespace corvaline
