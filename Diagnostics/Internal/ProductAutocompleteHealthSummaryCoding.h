#pragma once

// How the health summary's records are written to and read from JSON, for both of the JSON
// library's object kinds: ProductAutocompleteHealthSummary.cpp codes the plain one,
// ProductAutocompleteHealthSummaryOrderedJSON.cpp the ordered one, so that neither compile holds
// both kinds' coding.

#include "Diagnostics/ProductAutocompleteHealthSummary.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace corvaline::healthsummarycoding {

inline int64_t nonNegative(int64_t count) { return std::max<int64_t>(count, 0); }

// Each record lists its keys once, in field order; encoding and decoding both walk
// this list, so the two can never disagree on a key or on the order.
template <class Record, class Visit>
    requires std::is_same_v<std::remove_const_t<Record>, DevelopmentDiagnosticsEvidenceIntegrity>
void eachField(Record& r, Visit&& visit) {
    visit("isComplete", r.isComplete);
    visit("recorderDroppedRecordCount", r.recorderDroppedRecordCount);
    visit("writerFailedWriteCount", r.writerFailedWriteCount);
    visit("writerFailedWriteByteCount", r.writerFailedWriteByteCount);
    visit("writerFailedEncodingCount", r.writerFailedEncodingCount);
    visit("writerQueuedOperationCount", r.writerQueuedOperationCount);
    visit("writerPendingWriteBytes", r.writerPendingWriteBytes);
    visit("writerEvidenceEvictionCount", r.writerEvidenceEvictionCount);
    visit("writerEvidenceEvictionByteCount", r.writerEvidenceEvictionByteCount);
}

template <class Record, class Visit>
    requires std::is_same_v<std::remove_const_t<Record>, DevelopmentDiagnosticsProjectionIntegrity>
void eachField(Record& r, Visit&& visit) {
    visit("isComplete", r.isComplete);
    visit("writerFailedWriteCount", r.writerFailedWriteCount);
    visit("writerFailedWriteByteCount", r.writerFailedWriteByteCount);
    visit("writerFailedEncodingCount", r.writerFailedEncodingCount);
    visit("writerQueuedOperationCount", r.writerQueuedOperationCount);
    visit("writerPendingWriteBytes", r.writerPendingWriteBytes);
    visit("writerProjectionEvictionCount", r.writerProjectionEvictionCount);
    visit("writerProjectionEvictionByteCount", r.writerProjectionEvictionByteCount);
}

template <class Record, class Visit>
    requires std::is_same_v<std::remove_const_t<Record>, ProductAutocompleteHealthSummary>
void eachField(Record& r, Visit&& visit) {
    visit("scope", r.scope);
    visit("evidenceIntegrity", r.evidenceIntegrity);
    visit("projectionIntegrity", r.projectionIntegrity);
    visit("totalEvents", r.totalEvents);
    visit("warningCount", r.warningCount);
    visit("topPrimaryBlocker", r.topPrimaryBlocker);
    visit("topPrimaryBlockerCount", r.topPrimaryBlockerCount);
    visit("modelRequestsStarted", r.modelRequestsStarted);
    visit("modelRequestsCompleted", r.modelRequestsCompleted);
    visit("modelCancelCommands", r.modelCancelCommands);
    visit("modelContinuationsNonEmpty", r.modelContinuationsNonEmpty);
    visit("modelContinuationsEmpty", r.modelContinuationsEmpty);
    visit("healingReplayExhausted", r.healingReplayExhausted);
    visit("displayApplyRequested", r.displayApplyRequested);
    visit("displayRendered", r.displayRendered);
    visit("displayRenderRejected", r.displayRenderRejected);
    visit("displayDropped", r.displayDropped);
    visit("topRenderRejection", r.topRenderRejection);
    visit("topRenderRejectionCount", r.topRenderRejectionCount);
    visit("topDisplayDrop", r.topDisplayDrop);
    visit("topDisplayDropCount", r.topDisplayDropCount);
    visit("cacheReuseRate", r.cacheReuseRate);
    visit("modelLatencyP90Ms", r.modelLatencyP90Ms);
    visit("tabAcceptances", r.tabAcceptances);
    visit("manualGhostConsumptions", r.manualGhostConsumptions);
    visit("findings", r.findings);
}

template <class Json, class Record>
void encode(Json& json, const Record& record) {
    json = Json::object();
    eachField(record, [&json](const char* key, const auto& field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, std::optional<std::string>> ||
                      std::is_same_v<Field, std::optional<double>>) {
            // An absent optional is left out, never written as null.
            if (field) json[key] = *field;
        } else {
            json[key] = field;
        }
    });
}

template <class Json>
[[noreturn]] void throwTypeMismatch(const Json& value, const char* key, const char* expected) {
    throw Json::type_error::create(
        302,
        std::string("key '") + key + "': type must be " + expected + ", but is " +
            value.type_name(),
        &value);
}

template <class Json>
void read(const Json& value, const char* key, bool& field) {
    if (!value.is_boolean()) throwTypeMismatch(value, key, "boolean");
    field = value.template get<bool>();
}

template <class Json>
void read(const Json& value, const char* key, int64_t& field) {
    // A fractional number or one past the signed range is not an integer count; the
    // library would truncate or wrap it silently.
    if (!value.is_number_integer() ||
        (value.is_number_unsigned() &&
         value.template get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))) {
        throwTypeMismatch(value, key, "a signed 64-bit integer");
    }
    field = value.template get<int64_t>();
}

template <class Json>
void read(const Json& value, const char* key, uint64_t& field) {
    if (!value.is_number_integer() ||
        (!value.is_number_unsigned() && value.template get<int64_t>() < 0)) {
        throwTypeMismatch(value, key, "an unsigned 64-bit integer");
    }
    field = value.template get<uint64_t>();
}

template <class Json>
void read(const Json& value, const char* key, double& field) {
    if (!value.is_number()) throwTypeMismatch(value, key, "number");
    field = value.template get<double>();
}

template <class Json>
void read(const Json& value, const char* key, std::string& field) {
    if (!value.is_string()) throwTypeMismatch(value, key, "string");
    field = value.template get<std::string>();
}

template <class Json>
void read(const Json& value, const char* key, std::vector<std::string>& field) {
    if (!value.is_array()) throwTypeMismatch(value, key, "array");
    std::vector<std::string> items;
    items.reserve(value.size());
    for (const auto& element : value) {
        std::string item;
        read(element, key, item);
        items.push_back(std::move(item));
    }
    field = std::move(items);
}

template <class Json>
void read(const Json& value, const char* key, DevelopmentDiagnosticsEvidenceIntegrity& field);
template <class Json>
void read(const Json& value, const char* key, DevelopmentDiagnosticsProjectionIntegrity& field);

template <class Json, class Record>
void decode(const Json& json, Record& record) {
    if (!json.is_object()) {
        throw Json::type_error::create(
            302, std::string("type must be object, but is ") + json.type_name(), &json);
    }
    Record decoded{};
    eachField(decoded, [&json](const char* key, auto& field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, std::optional<std::string>> ||
                      std::is_same_v<Field, std::optional<double>>) {
            // A missing key or a null reads as absent.
            const auto found = json.find(key);
            if (found == json.end() || found->is_null()) {
                field.reset();
            } else {
                typename Field::value_type value{};
                read(*found, key, value);
                field = std::move(value);
            }
        } else {
            read(json.at(key), key, field);
        }
    });
    record = std::move(decoded);
}

template <class Json>
void read(const Json& value, const char*, DevelopmentDiagnosticsEvidenceIntegrity& field) {
    decode(value, field);
}

template <class Json>
void read(const Json& value, const char*, DevelopmentDiagnosticsProjectionIntegrity& field) {
    decode(value, field);
}

}  // namespace corvaline::healthsummarycoding
