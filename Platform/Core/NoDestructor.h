#pragma once

// A process-lifetime object that is never destroyed, for function-local singletons:
//
//     SimulatedEventHost& SimulatedEventHost::shared() {
//         static NoDestructor<SimulatedEventHost> host;
//         return *host;
//     }
//
// Construction is thread-safe (a function-local static); the object outlives every
// static destructor, so threads and other singletons may use it during exit.

#include <new>
#include <utility>

namespace corvaline {

template <class T>
class NoDestructor final {
public:
    template <class... Args>
    explicit NoDestructor(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    NoDestructor(const NoDestructor&) = delete;
    NoDestructor& operator=(const NoDestructor&) = delete;
    ~NoDestructor() = default;

    T& operator*() noexcept { return *get(); }
    const T& operator*() const noexcept { return *get(); }
    T* operator->() noexcept { return get(); }
    const T* operator->() const noexcept { return get(); }
    T* get() noexcept { return std::launder(reinterpret_cast<T*>(storage_)); }
    const T* get() const noexcept { return std::launder(reinterpret_cast<const T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace corvaline
