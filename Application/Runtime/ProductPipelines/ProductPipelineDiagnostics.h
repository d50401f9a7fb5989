#pragma once

// What every app's field maps are made of: the map type, the builder for surface-context
// evidence, the plain-text context-policy fields and the small value texts and chat-contract
// fields the apps' builders share (each app's own builder is in its folder). Pure functions,
// handed unevaluated to diagnostics that record nothing, so no map is built on the typing road.
// User text enters a map only as its length.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "ProductAdapters/PlainTextContextPolicy.h"
#include "ProductWritingContracts/ChatProductWritingContract.h"
#include "SurfaceProductContracts/SurfaceContextEvidence.h"

namespace corvaline {

using ProductPipelineFields = std::map<std::string, std::string>;

struct SurfaceContextEvidenceDiagnostics {
    SurfaceContextEvidenceDiagnostics() = delete;

    // prefix + ".readState", ".continuityProofAvailable", and ".omission" or ".unavailableReason"
    // for the cases that carry one.
    static ProductPipelineFields fields(const SurfaceContextReadState& state, std::string_view prefix);
    template <class V>
    static ProductPipelineFields fields(const SurfaceContextEvidence<V>& evidence, std::string_view prefix) {
        return fields(evidence.readState(), prefix);
    }
};

// The value texts and shared field groups of the apps' builders.
namespace ProductPipelineFieldText {

// A text's length in grapheme clusters, "true"/"false", a decimal or "nil".
std::string length(std::string_view text);
std::string flag(bool value);
template <class T>
std::string decimalOrNil(const std::optional<T>& value) {
    return value ? std::to_string(*value) : std::string("nil");
}

// The value a read proved, whole or in part; none otherwise.
template <class V>
const V* provenValue(const SurfaceContextEvidence<V>& evidence) {
    if (const auto* proven = evidence.template as<typename SurfaceContextEvidence<V>::Proven>()) return &proven->value;
    if (const auto* partial = evidence.template as<typename SurfaceContextEvidence<V>::Partial>()) return &partial->value;
    return nullptr;
}
template <class V>
std::optional<V> provenCopy(const SurfaceContextEvidence<V>& evidence) {
    const V* value = provenValue(evidence);
    return value ? std::optional<V>(*value) : std::nullopt;
}

void add(ProductPipelineFields& fields, const ProductPipelineFields& more);

// The fields every chat writing contract shares, without the texts themselves.
ProductPipelineFields chatWritingFields(const ChatProductWritingContract& contract, std::string_view prefix);
// Teams and Slack also say which frame and word budget the context used.
void addFrameFields(ProductPipelineFields& fields, const ChatProductWritingContract& contract, std::string_view prefix);
// Whether a product read and another record name the same surface and revision.
ProductPipelineFields handoffFields(std::string_view productSurfaceID, uint64_t productRevision,
                                    std::string_view otherSurfaceID, uint64_t otherRevision);

}  // namespace ProductPipelineFieldText

struct PlainTextPipelineSupport {
    PlainTextPipelineSupport() = delete;

    // keyPrefix + "ContextPolicy" and keyPrefix + "TailMaxWords".
    static ProductPipelineFields contextDiagnosticFields(std::string_view keyPrefix,
                                                         const PlainTextContextPolicyDiagnostics& diagnostics);
};

}  // namespace corvaline
