#include "Platform/Accessibility/AXAnswer.h"

namespace corvaline::ax {

Answer Answer::of(Value value) { return Answer{success, std::move(value)}; }

Answer Answer::failing(ErrorCode error) { return Answer{error, std::nullopt}; }

Answer Answer::withoutValue() { return Answer{success, std::nullopt}; }

}  // namespace corvaline::ax
