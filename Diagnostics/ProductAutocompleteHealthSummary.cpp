#include "Diagnostics/ProductAutocompleteHealthSummary.h"

#include "Diagnostics/Internal/ProductAutocompleteHealthSummaryCoding.h"

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>

namespace corvaline {

using healthsummarycoding::decode;
using healthsummarycoding::encode;
using healthsummarycoding::nonNegative;

DevelopmentDiagnosticsEvidenceIntegrity DevelopmentDiagnosticsEvidenceIntegrity::make(
    int64_t recorderDroppedRecordCount, int64_t writerFailedWriteCount,
    uint64_t writerFailedWriteByteCount, int64_t writerFailedEncodingCount,
    int64_t writerQueuedOperationCount, int64_t writerPendingWriteBytes,
    int64_t writerEvidenceEvictionCount, uint64_t writerEvidenceEvictionByteCount) {
    DevelopmentDiagnosticsEvidenceIntegrity integrity{
        .isComplete = false,
        .recorderDroppedRecordCount = nonNegative(recorderDroppedRecordCount),
        .writerFailedWriteCount = nonNegative(writerFailedWriteCount),
        .writerFailedWriteByteCount = writerFailedWriteByteCount,
        .writerFailedEncodingCount = nonNegative(writerFailedEncodingCount),
        .writerQueuedOperationCount = nonNegative(writerQueuedOperationCount),
        .writerPendingWriteBytes = nonNegative(writerPendingWriteBytes),
        .writerEvidenceEvictionCount = nonNegative(writerEvidenceEvictionCount),
        .writerEvidenceEvictionByteCount = writerEvidenceEvictionByteCount,
    };
    integrity.isComplete = integrity.recorderDroppedRecordCount == 0 &&
                           integrity.writerFailedWriteCount == 0 &&
                           integrity.writerFailedEncodingCount == 0 &&
                           integrity.writerQueuedOperationCount == 0 &&
                           integrity.writerPendingWriteBytes == 0 &&
                           integrity.writerEvidenceEvictionCount == 0 &&
                           integrity.writerEvidenceEvictionByteCount == 0;
    return integrity;
}

DevelopmentDiagnosticsProjectionIntegrity DevelopmentDiagnosticsProjectionIntegrity::make(
    int64_t writerFailedWriteCount, uint64_t writerFailedWriteByteCount,
    int64_t writerFailedEncodingCount, int64_t writerQueuedOperationCount,
    int64_t writerPendingWriteBytes, int64_t writerProjectionEvictionCount,
    uint64_t writerProjectionEvictionByteCount) {
    DevelopmentDiagnosticsProjectionIntegrity integrity{
        .isComplete = false,
        .writerFailedWriteCount = nonNegative(writerFailedWriteCount),
        .writerFailedWriteByteCount = writerFailedWriteByteCount,
        .writerFailedEncodingCount = nonNegative(writerFailedEncodingCount),
        .writerQueuedOperationCount = nonNegative(writerQueuedOperationCount),
        .writerPendingWriteBytes = nonNegative(writerPendingWriteBytes),
        .writerProjectionEvictionCount = nonNegative(writerProjectionEvictionCount),
        .writerProjectionEvictionByteCount = writerProjectionEvictionByteCount,
    };
    integrity.isComplete = integrity.writerFailedWriteCount == 0 &&
                           integrity.writerFailedEncodingCount == 0 &&
                           integrity.writerQueuedOperationCount == 0 &&
                           integrity.writerPendingWriteBytes == 0 &&
                           integrity.writerProjectionEvictionCount == 0 &&
                           integrity.writerProjectionEvictionByteCount == 0;
    return integrity;
}

void to_json(nlohmann::json& json, const DevelopmentDiagnosticsEvidenceIntegrity& value) { encode(json, value); }
void from_json(const nlohmann::json& json, DevelopmentDiagnosticsEvidenceIntegrity& value) { decode(json, value); }

void to_json(nlohmann::json& json, const DevelopmentDiagnosticsProjectionIntegrity& value) { encode(json, value); }
void from_json(const nlohmann::json& json, DevelopmentDiagnosticsProjectionIntegrity& value) { decode(json, value); }

void to_json(nlohmann::json& json, const ProductAutocompleteHealthSummary& value) { encode(json, value); }
void from_json(const nlohmann::json& json, ProductAutocompleteHealthSummary& value) { decode(json, value); }

}  // namespace corvaline
