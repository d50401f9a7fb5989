#include "Application/Runtime/ProductPipelines/AppProductPipeline.h"

#include <string>
#include <utility>

namespace corvaline {

AppWritingAdapter AppWritingAdapter::of(AppWritingKind kind) {
    switch (kind) {
        case AppWritingKind::chat: return {std::make_shared<const ChatWritingAdapter>()};
        case AppWritingKind::email: return {std::make_shared<const EmailWritingAdapter>()};
        case AppWritingKind::plainText: return {std::make_shared<const PlainTextWritingAdapter>()};
    }
    return {std::make_shared<const ChatWritingAdapter>()};
}

std::shared_ptr<WritingAutocompleteRuntimePipeline> AppProductPipeline::make(const SupportedApp& app,
                                                                             std::shared_ptr<AutocompletePipeline> autocomplete) {
    if (!app.makeProductAdapter) {
        std::fputs("corvaline: an app without a product adapter factory was given the generic product pipeline\n", stderr);
        std::abort();
    }
    AppProductAdapter product = app.makeProductAdapter(app, AppWritingAdapter::of(app.writingKind));
    return std::make_shared<WritingAutocompleteRuntimePipeline>(std::move(autocomplete), std::string(app.bundleId()),
                                                                std::string(app.diagnosticNamespace),
                                                                std::move(product.makeWritingContract));
}

}  // namespace corvaline
