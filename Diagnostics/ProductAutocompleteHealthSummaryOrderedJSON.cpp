// The health summary's records in the JSON library's ordered objects.

#include "Diagnostics/Internal/ProductAutocompleteHealthSummaryCoding.h"

namespace corvaline {

using healthsummarycoding::decode;
using healthsummarycoding::encode;

void to_json(nlohmann::ordered_json& json, const DevelopmentDiagnosticsEvidenceIntegrity& value) { encode(json, value); }
void from_json(const nlohmann::ordered_json& json, DevelopmentDiagnosticsEvidenceIntegrity& value) { decode(json, value); }

void to_json(nlohmann::ordered_json& json, const DevelopmentDiagnosticsProjectionIntegrity& value) { encode(json, value); }
void from_json(const nlohmann::ordered_json& json, DevelopmentDiagnosticsProjectionIntegrity& value) { decode(json, value); }

void to_json(nlohmann::ordered_json& json, const ProductAutocompleteHealthSummary& value) { encode(json, value); }
void from_json(const nlohmann::ordered_json& json, ProductAutocompleteHealthSummary& value) { decode(json, value); }

}  // namespace corvaline
