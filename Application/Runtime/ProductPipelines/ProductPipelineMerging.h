#pragma once

// A product-writing handoff builder made of an app's product fields and its product-writing
// fields; their keys never collide.

#include <functional>

#include "Application/Runtime/ProductPipelines/ProductPipelineDiagnostics.h"

namespace corvaline {

template <class C, class W>
std::function<ProductPipelineFields(const C&, const W&)> merging(ProductPipelineFields (*productFields)(const C&),
                                                                 ProductPipelineFields (*productWritingFields)(const W&)) {
    return [productFields, productWritingFields](const C& product, const W& productWriting) {
        ProductPipelineFields fields = productFields(product);
        ProductPipelineFields writing = productWritingFields(productWriting);
        fields.insert(writing.begin(), writing.end());
        return fields;
    };
}

}  // namespace corvaline
