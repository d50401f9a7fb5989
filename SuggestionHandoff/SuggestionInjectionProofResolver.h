#pragma once

#include <functional>

#include "SuggestionHandoff/SuggestionSurfaceState.h"

namespace corvaline {

// The last-moment check every output executor makes before it types accepted text.
namespace SuggestionInjectionProofResolver {

// The placement test: (placement now, rendered placement) -> compatible.
// SuggestionInjectionPlacementCompatibility::isCompatible is the usual one.
using PlacementCompatibility = std::function<bool(const SuggestionPlacement& current,
                                                  const SuggestionPlacement& rendered)>;

// `liveSurface` is the field as just read, `currentProof` the proof the
// acceptance is based on and `renderedProof` the one the suggestion was
// rendered against. A projected current proof may run ahead of the live field,
// provided the field lies between the projection's base draft and the projection.
bool canInject(const SuggestionSurfaceState& liveSurface, const SuggestionSurfaceState& currentProof,
               const SuggestionSurfaceState& renderedProof, const PlacementCompatibility& placementCompatibility);

}  // namespace SuggestionInjectionProofResolver

}  // namespace corvaline
