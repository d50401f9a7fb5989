#include "Platform/Model/InferenceBackend.h"

namespace corvaline {

InferenceBackendStep InferenceBackendStep::token(InferenceBackendToken token) { return {std::move(token)}; }

InferenceBackendStep InferenceBackendStep::end(InferenceBackendEnd end) { return {std::move(end)}; }

template class CaseVariant<InferenceBackendToken, InferenceBackendEnd>;

}  // namespace corvaline
