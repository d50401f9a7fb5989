#include "ProductWritingContracts/EmailPromptSerializationMeasuring.h"

#include <algorithm>

namespace corvaline {

EmailPromptSerializationMeasurement::EmailPromptSerializationMeasurement(int64_t serializedPromptWordCount)
    : serializedPromptWordCount_(std::max<int64_t>(0, serializedPromptWordCount)) {}

}  // namespace corvaline
