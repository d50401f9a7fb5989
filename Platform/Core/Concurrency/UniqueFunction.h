#pragma once

// Move-only callables: jobs posted to executors and callbacks that run once.
//
//     UniqueFunction<void()> job = [request = std::move(request)]() mutable { send(std::move(request)); };
//     mainExecutor().post(std::move(job));
//
// Unlike std::function it holds callables that cannot be copied (a captured
// unique_ptr, promise or continuation), and it never copies what it holds.
// Small callables are stored in place; larger ones on the heap.
//
// FunctionRef is the non-owning form for a synchronous callback that may
// capture by reference: it refers to a callable that lives at least as long as
// the call it is passed to, and it cannot be copied, moved or stored, so it
// cannot outlive that call.
//
//     void mutate(FunctionRef<void()> change);     // runs `change` before it returns
//     mutate([&] { value = 3; });

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace corvaline {

template <class Signature>
class UniqueFunction;

namespace detail {
template <class>
inline constexpr bool isStdFunction = false;
template <class Signature>
inline constexpr bool isStdFunction<std::function<Signature>> = true;
}  // namespace detail

template <class R, class... Args>
class UniqueFunction<R(Args...)> final {
public:
    UniqueFunction() noexcept = default;
    UniqueFunction(std::nullptr_t) noexcept {}

    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, UniqueFunction> &&
                 std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
    UniqueFunction(F&& function) {  // NOLINT(google-explicit-constructor): lambdas convert implicitly
        using Stored = std::decay_t<F>;
        if constexpr (std::is_pointer_v<Stored> || std::is_member_pointer_v<Stored> || detail::isStdFunction<Stored>) {
            if (!static_cast<bool>(function)) return;  // an empty std::function or null pointer stays empty
        }
        if constexpr (fitsInPlace<Stored>) {
            ::new (static_cast<void*>(&storage_)) Stored(std::forward<F>(function));
            operations_ = &inPlaceOperations<Stored>;
        } else {
            *reinterpret_cast<Stored**>(&storage_) = new Stored(std::forward<F>(function));
            operations_ = &onHeapOperations<Stored>;
        }
    }

    UniqueFunction(UniqueFunction&& other) noexcept : operations_(std::exchange(other.operations_, nullptr)) {
        if (operations_) operations_->relocate(&other.storage_, &storage_);
    }
    UniqueFunction& operator=(UniqueFunction&& other) noexcept {
        if (this != &other) {
            reset();
            operations_ = std::exchange(other.operations_, nullptr);
            if (operations_) operations_->relocate(&other.storage_, &storage_);
        }
        return *this;
    }
    UniqueFunction& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }
    UniqueFunction(const UniqueFunction&) = delete;
    UniqueFunction& operator=(const UniqueFunction&) = delete;
    ~UniqueFunction() { reset(); }

    explicit operator bool() const noexcept { return operations_ != nullptr; }

    // Calling an empty function throws std::bad_function_call, as std::function does.
    R operator()(Args... args) {
        if (!operations_) throw std::bad_function_call();
        return operations_->invoke(&storage_, std::forward<Args>(args)...);
    }

private:
    struct Operations {
        R(*invoke)
        (void* storage, Args&&... args);
        // Moves the callable from one storage to the other and ends it in the first.
        void (*relocate)(void* from, void* to) noexcept;
        void (*destroy)(void* storage) noexcept;
    };

    static constexpr size_t inPlaceSize = 4 * sizeof(void*);
    struct Storage {
        alignas(std::max_align_t) std::byte bytes[inPlaceSize];
    };

    template <class F>
    static constexpr bool fitsInPlace = sizeof(F) <= inPlaceSize && alignof(F) <= alignof(std::max_align_t) &&
                                        std::is_nothrow_move_constructible_v<F>;

    template <class F>
    static constexpr Operations inPlaceOperations{
        .invoke = [](void* storage, Args&&... args) -> R {
            return std::invoke(*static_cast<F*>(storage), std::forward<Args>(args)...);
        },
        .relocate =
            [](void* from, void* to) noexcept {
                ::new (to) F(std::move(*static_cast<F*>(from)));
                static_cast<F*>(from)->~F();
            },
        .destroy = [](void* storage) noexcept { static_cast<F*>(storage)->~F(); },
    };

    template <class F>
    static constexpr Operations onHeapOperations{
        .invoke = [](void* storage, Args&&... args) -> R {
            return std::invoke(**static_cast<F**>(storage), std::forward<Args>(args)...);
        },
        .relocate = [](void* from, void* to) noexcept { *static_cast<F**>(to) = *static_cast<F**>(from); },
        .destroy = [](void* storage) noexcept { delete *static_cast<F**>(storage); },
    };

    void reset() noexcept {
        if (auto* operations = std::exchange(operations_, nullptr)) operations->destroy(&storage_);
    }

    const Operations* operations_ = nullptr;
    Storage storage_;
};

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> final {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
    FunctionRef(F&& function)
    noexcept  // NOLINT(google-explicit-constructor)
        : callable_(const_cast<void*>(static_cast<const void*>(std::addressof(function)))),
          invoke_([](void* callable, Args&&... args) -> R {
              return std::invoke(*static_cast<std::remove_reference_t<F>*>(callable), std::forward<Args>(args)...);
          }) {}

    FunctionRef(const FunctionRef&) = delete;
    FunctionRef& operator=(const FunctionRef&) = delete;
    static void* operator new(size_t) = delete;

    R operator()(Args... args) const { return invoke_(callable_, std::forward<Args>(args)...); }

private:
    void* callable_;
    R(*invoke_)
    (void*, Args&&...);
};

}  // namespace corvaline
