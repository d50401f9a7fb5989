#pragma once

// The case storage of an enumeration with payloads: a std::variant whose copy, move and
// destruction are compiled once, in the record's own source, instead of in every source that
// copies the record.
//
// libstdc++ builds each of those operations of a std::variant from a table of visitors, one
// per case; a source that copies a record instantiates all of them for every record it
// touches: measured on the Release build, 140 MB of the 510 MB peak of the runtime pipeline's
// heaviest compiles. CaseVariant is a std::variant (std::visit, std::get, std::get_if,
// std::holds_alternative, index() and == take it as they are), so records keep their shape:
//
//     struct SurfaceContextReadState {
//         struct NotRead { ... };
//         struct Proven { ... };
//         CaseVariant<NotRead, Proven> value;
//         ...
//     };
//     extern template class CaseVariant<SurfaceContextReadState::NotRead, SurfaceContextReadState::Proven>;
//
// and the record's .cpp holds the matching `template class CaseVariant<...>;`. A record that
// lacks that pair still compiles and works; it only pays the cost again in each source.

#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvaline {

template <class... Cases>
class CaseVariant : public std::variant<Cases...> {
    using Base = std::variant<Cases...>;
    static constexpr bool nothrowMove = std::is_nothrow_move_constructible_v<Base>;
    static constexpr bool nothrowMoveAssign = std::is_nothrow_move_assignable_v<Base>;

public:
    using Base::Base;
    using Base::operator=;

    // From a std::variant of the same cases, which the inherited constructors leave out (they
    // never include the base's own copy and move). A template, so that an explicit instantiation
    // of move-only cases does not compile a copy; taken by value, so that its signature differs
    // from the inherited converting constructor's, which clang would otherwise take as hidden.
    template <class Plain>
        requires std::is_same_v<Plain, Base>
        CaseVariant(Plain plain)
    noexcept(nothrowMove) : Base(std::move(plain)) {}

#if defined(__clang__)
    // clang 14 instantiates constrained members on explicit instantiation even where their
    // constraints fail; it gets the inline operations, which it compiles per source.
    CaseVariant() = default;
    CaseVariant(const CaseVariant&) = default;
    CaseVariant(CaseVariant&&) noexcept(nothrowMove) = default;
    CaseVariant& operator=(const CaseVariant&) = default;
    CaseVariant& operator=(CaseVariant&&) noexcept(nothrowMoveAssign) = default;
    ~CaseVariant() = default;
#else
    CaseVariant() requires std::is_default_constructible_v<Base>;
    CaseVariant(const CaseVariant&) requires std::is_copy_constructible_v<Base>;
    CaseVariant(CaseVariant&&) noexcept(nothrowMove) requires std::is_move_constructible_v<Base>;
    CaseVariant& operator=(const CaseVariant&) requires std::is_copy_assignable_v<Base>;
    CaseVariant& operator=(CaseVariant&&) noexcept(nothrowMoveAssign) requires std::is_move_assignable_v<Base>;
    ~CaseVariant();
#endif
};

#if !defined(__clang__)
// Defined outside the class so that they are not inline: an `extern template` declaration then
// keeps every other source from compiling them. An explicit instantiation compiles only the
// operations whose constraints hold, so a record of move-only cases gets no copy.
template <class... Cases>
CaseVariant<Cases...>::CaseVariant() requires std::is_default_constructible_v<Base>
= default;
template <class... Cases>
CaseVariant<Cases...>::CaseVariant(const CaseVariant&) requires std::is_copy_constructible_v<Base>
= default;
template <class... Cases>
CaseVariant<Cases...>::CaseVariant(CaseVariant&&) noexcept(nothrowMove) requires std::is_move_constructible_v<Base>
= default;
template <class... Cases>
CaseVariant<Cases...>& CaseVariant<Cases...>::operator=(const CaseVariant&) requires std::is_copy_assignable_v<Base>
= default;
template <class... Cases>
CaseVariant<Cases...>& CaseVariant<Cases...>::operator=(CaseVariant&&) noexcept(nothrowMoveAssign) requires std::is_move_assignable_v<Base>
= default;
template <class... Cases>
CaseVariant<Cases...>::~CaseVariant() = default;
#endif

}  // namespace corvaline

// std::variant_size and std::variant_alternative answer for it as for its std::variant.
template <class... Cases>
struct std::variant_size<corvaline::CaseVariant<Cases...>> : std::variant_size<std::variant<Cases...>> {};
template <std::size_t Index, class... Cases>
struct std::variant_alternative<Index, corvaline::CaseVariant<Cases...>>
    : std::variant_alternative<Index, std::variant<Cases...>> {};
