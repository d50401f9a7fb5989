#pragma once

// The writing-contract closure every app's product is built around: the product context
// adapter turns the surface product contract into a product writing contract, the writing
// adapter serializes that into the prompt contract. Both stages always yield a contract. The two
// diagnostic events go to the development diagnostics with their field builders unevaluated.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Application/Runtime/Pipeline/Coordinator/RuntimeProductReadOf.h"
#include "Application/Runtime/ProductPipelines/ProductPipelineDiagnostics.h"
#include "Application/Runtime/ProductPipelines/WritingContractMaker.h"
#include "Diagnostics/DevelopmentDiagnostics.h"
#include "SuggestionHandoff/SuggestionInteraction.h"
#include "WritingAutocompleteContracts/WritingAutocompleteContract.h"

namespace corvaline {

struct ProductWritingPipelineSupport {
    ProductWritingPipelineSupport() = delete;

    template <class C, class W>
    static WritingContractMaker makeWritingContract(
        std::optional<std::string> appBundleId, std::string eventNamespace, std::function<W(const C&)> makeProductWriting,
        std::function<WritingAutocompleteContract(const W&)> makeWriting,
        std::function<ProductPipelineFields(const C&, const W&)> productWritingHandoffFields,
        std::function<ProductPipelineFields()> additionalWritingReadyFields = [] { return ProductPipelineFields{}; }) {
        return [appBundleId = std::move(appBundleId), productWritingReady = eventName(eventNamespace, "productWritingReady"),
                writingReady = eventName(eventNamespace, "writingReady"), makeProductWriting = std::move(makeProductWriting),
                makeWriting = std::move(makeWriting), productWritingHandoffFields = std::move(productWritingHandoffFields),
                additionalWritingReadyFields = std::move(additionalWritingReadyFields)](
                   const RuntimeSurfaceContracts& contracts, const std::optional<SuggestionInteraction>&) {
            const C& product = productContract<C>(contracts);
            W productWriting = makeProductWriting(product);
            WritingAutocompleteContract writing = makeWriting(productWriting);
            const std::optional<std::string_view> bundle =
                appBundleId ? std::optional<std::string_view>(*appBundleId) : std::nullopt;
            const DevelopmentDiagnostics& diagnostics = DevelopmentDiagnostics::shared();
            diagnostics.recordEvent(
                productWritingReady, "runtimePipeline", std::nullopt, bundle,
                [&]() -> DevelopmentDiagnosticFields { return productWritingHandoffFields(product, productWriting); }, false,
                false);
            diagnostics.recordEvent(
                writingReady, "runtimePipeline", std::nullopt, bundle,
                [&]() -> DevelopmentDiagnosticFields { return additionalWritingReadyFields(); }, false, false);
            return writing;
        };
    }

    // "runtimePipeline." + event namespace + "Pipeline." + event.
    static std::string eventName(std::string_view eventNamespace, std::string_view event) {
        std::string name = "runtimePipeline.";
        name += eventNamespace;
        name += "Pipeline.";
        name += event;
        return name;
    }
};

}  // namespace corvaline
