#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvaline {

// Whether the diagnostic evidence behind a summary is complete: nothing dropped,
// failed, queued, pending or evicted.
struct DevelopmentDiagnosticsEvidenceIntegrity {
    bool isComplete = true;
    int64_t recorderDroppedRecordCount = 0;
    int64_t writerFailedWriteCount = 0;
    uint64_t writerFailedWriteByteCount = 0;
    int64_t writerFailedEncodingCount = 0;
    int64_t writerQueuedOperationCount = 0;
    int64_t writerPendingWriteBytes = 0;
    int64_t writerEvidenceEvictionCount = 0;
    uint64_t writerEvidenceEvictionByteCount = 0;

    // Stores negative counts as 0 and derives isComplete from the counts. The failed
    // write byte count does not take part: the failed write count already does.
    // (A decoded record keeps what it was given, isComplete included.)
    static DevelopmentDiagnosticsEvidenceIntegrity make(
        int64_t recorderDroppedRecordCount, int64_t writerFailedWriteCount,
        uint64_t writerFailedWriteByteCount, int64_t writerFailedEncodingCount,
        int64_t writerQueuedOperationCount, int64_t writerPendingWriteBytes,
        int64_t writerEvidenceEvictionCount, uint64_t writerEvidenceEvictionByteCount);

    bool operator==(const DevelopmentDiagnosticsEvidenceIntegrity&) const = default;
};

// Whether the projection written from the evidence is complete.
struct DevelopmentDiagnosticsProjectionIntegrity {
    bool isComplete = true;
    int64_t writerFailedWriteCount = 0;
    uint64_t writerFailedWriteByteCount = 0;
    int64_t writerFailedEncodingCount = 0;
    int64_t writerQueuedOperationCount = 0;
    int64_t writerPendingWriteBytes = 0;
    int64_t writerProjectionEvictionCount = 0;
    uint64_t writerProjectionEvictionByteCount = 0;

    // As for the evidence record: negative counts become 0, isComplete is derived.
    static DevelopmentDiagnosticsProjectionIntegrity make(
        int64_t writerFailedWriteCount, uint64_t writerFailedWriteByteCount,
        int64_t writerFailedEncodingCount, int64_t writerQueuedOperationCount,
        int64_t writerPendingWriteBytes, int64_t writerProjectionEvictionCount,
        uint64_t writerProjectionEvictionByteCount);

    bool operator==(const DevelopmentDiagnosticsProjectionIntegrity&) const = default;
};

// How autocomplete has been doing in one app, as development diagnostics would
// summarize it for an issue report. Built member-wise; values are stored unchanged.
struct ProductAutocompleteHealthSummary {
    std::string scope;
    DevelopmentDiagnosticsEvidenceIntegrity evidenceIntegrity;
    DevelopmentDiagnosticsProjectionIntegrity projectionIntegrity;
    int64_t totalEvents = 0;
    int64_t warningCount = 0;
    std::optional<std::string> topPrimaryBlocker;
    int64_t topPrimaryBlockerCount = 0;
    int64_t modelRequestsStarted = 0;
    int64_t modelRequestsCompleted = 0;
    int64_t modelCancelCommands = 0;
    int64_t modelContinuationsNonEmpty = 0;
    int64_t modelContinuationsEmpty = 0;
    int64_t healingReplayExhausted = 0;
    int64_t displayApplyRequested = 0;
    int64_t displayRendered = 0;
    int64_t displayRenderRejected = 0;
    int64_t displayDropped = 0;
    std::optional<std::string> topRenderRejection;
    int64_t topRenderRejectionCount = 0;
    std::optional<std::string> topDisplayDrop;
    int64_t topDisplayDropCount = 0;
    std::optional<double> cacheReuseRate;
    std::optional<double> modelLatencyP90Ms;
    int64_t tabAcceptances = 0;
    int64_t manualGhostConsumptions = 0;
    std::vector<std::string> findings;

    bool operator==(const ProductAutocompleteHealthSummary&) const = default;
};

// JSON coding: an object keyed by the field names, in field order (with ordered_json),
// the integrity records as nested objects. An absent optional has no key at all.
// Decoding requires every other key with a value of its type (integers must be JSON
// integers within range) and throws the JSON library's exception otherwise; it stores
// what it finds without deriving isComplete or clamping counts again.
void to_json(nlohmann::json& json, const DevelopmentDiagnosticsEvidenceIntegrity& value);
void to_json(nlohmann::ordered_json& json, const DevelopmentDiagnosticsEvidenceIntegrity& value);
void from_json(const nlohmann::json& json, DevelopmentDiagnosticsEvidenceIntegrity& value);
void from_json(const nlohmann::ordered_json& json, DevelopmentDiagnosticsEvidenceIntegrity& value);

void to_json(nlohmann::json& json, const DevelopmentDiagnosticsProjectionIntegrity& value);
void to_json(nlohmann::ordered_json& json, const DevelopmentDiagnosticsProjectionIntegrity& value);
void from_json(const nlohmann::json& json, DevelopmentDiagnosticsProjectionIntegrity& value);
void from_json(const nlohmann::ordered_json& json, DevelopmentDiagnosticsProjectionIntegrity& value);

void to_json(nlohmann::json& json, const ProductAutocompleteHealthSummary& value);
void to_json(nlohmann::ordered_json& json, const ProductAutocompleteHealthSummary& value);
void from_json(const nlohmann::json& json, ProductAutocompleteHealthSummary& value);
void from_json(const nlohmann::ordered_json& json, ProductAutocompleteHealthSummary& value);

}  // namespace corvaline
