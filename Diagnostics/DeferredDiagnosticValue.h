#pragma once

#include <concepts>
#include <map>
#include <string>
#include <type_traits>

namespace corvaline {

// A diagnostic argument handed over unevaluated: a callable taking no arguments whose
// result converts to T. Diagnostics call it only when they would record the value, so
// a caller never pays for building a message or a field map that nobody reads.
template <class F, class T>
concept DeferredDiagnosticValue =
    std::invocable<F&> && std::convertible_to<std::invoke_result_t<F&>, T>;

// Fields of a structured diagnostic event or span: string keys to string values.
using DevelopmentDiagnosticFields = std::map<std::string, std::string>;

}  // namespace corvaline
