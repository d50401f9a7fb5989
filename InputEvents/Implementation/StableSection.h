#pragma once

// The result of a fence's stable section: the body's value when it ran, nothing when the
// snapshot was stale. A body without a value answers whether it ran.

#include <functional>
#include <optional>
#include <type_traits>

namespace corvaline {

template <class Body>
using StableSectionResult =
    std::conditional_t<std::is_void_v<std::invoke_result_t<Body&>>, bool,
                       std::optional<std::invoke_result_t<Body&>>>;

// `runIfStable` takes the type-erased body and answers whether it ran.
template <class Body, class RunIfStable>
StableSectionResult<Body> runStableSection(Body& body, RunIfStable&& runIfStable) {
    if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
        return runIfStable(std::function<void()>([&] { body(); }));
    } else {
        std::optional<std::invoke_result_t<Body&>> result;
        runIfStable(std::function<void()>([&] { result.emplace(body()); }));
        return result;
    }
}

}  // namespace corvaline
