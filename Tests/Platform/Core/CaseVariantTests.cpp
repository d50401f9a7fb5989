#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Core/CaseVariant.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

struct Reading {
    struct Missing {
        bool operator==(const Missing&) const = default;
    };
    struct Found {
        std::string text;
        std::vector<int> offsets;
        bool operator==(const Found&) const = default;
    };
    CaseVariant<Missing, Found> value;
    bool operator==(const Reading&) const = default;
};

struct Handle {
    struct Closed {};
    struct Open {
        std::unique_ptr<int> descriptor;
    };
    CaseVariant<Closed, Open> value;
};

struct Bound {
    struct Limit {
        explicit Limit(int v) : value(v) {}
        int value;
    };
    struct Unlimited {};
    CaseVariant<Limit, Unlimited> value;
};

}  // namespace CORVALINE_FILE_LOCAL

// As a record's header and source declare and define them.
extern template class CaseVariant<CORVALINE_FILE_LOCAL::Reading::Missing, CORVALINE_FILE_LOCAL::Reading::Found>;
template class CaseVariant<CORVALINE_FILE_LOCAL::Reading::Missing, CORVALINE_FILE_LOCAL::Reading::Found>;
template class CaseVariant<CORVALINE_FILE_LOCAL::Handle::Closed, CORVALINE_FILE_LOCAL::Handle::Open>;
template class CaseVariant<CORVALINE_FILE_LOCAL::Bound::Limit, CORVALINE_FILE_LOCAL::Bound::Unlimited>;

namespace CORVALINE_FILE_LOCAL {

// The case storage is a std::variant to every standard operation, and copies, moves and
// assignments carry the case and its payload.
TEST(CaseVariant, ActsAsTheStandardVariantOfItsCases) {
    Reading found{.value = Reading::Found{.text = "draft", .offsets = {1, 2}}};
    EXPECT_TRUE(std::holds_alternative<Reading::Found>(found.value));
    ASSERT_NE(std::get_if<Reading::Found>(&found.value), nullptr);
    EXPECT_EQ(std::get<1>(found.value).text, "draft");
    EXPECT_EQ(found.value.index(), 1u);
    EXPECT_EQ(std::visit([](const auto& c) { return std::is_same_v<std::decay_t<decltype(c)>, Reading::Found>; },
                         found.value),
              true);

    Reading copy = found;
    EXPECT_EQ(copy, found);
    Reading moved = std::move(copy);
    EXPECT_EQ(moved, found);

    Reading missing{};
    EXPECT_TRUE(std::holds_alternative<Reading::Missing>(missing.value));
    EXPECT_NE(missing, found);
    missing = found;
    EXPECT_EQ(missing, found);
    missing.value = Reading::Missing{};
    EXPECT_TRUE(std::holds_alternative<Reading::Missing>(missing.value));
    missing = std::move(moved);
    EXPECT_EQ(missing, found);
    missing.value.emplace<Reading::Missing>();
    EXPECT_EQ(missing.value.index(), 0u);

    static_assert(std::variant_size_v<decltype(found.value)> == 2);
    static_assert(std::is_same_v<std::variant_alternative_t<1, decltype(found.value)>, Reading::Found>);
    const std::variant<Reading::Missing, Reading::Found>& plain = found.value;
    EXPECT_EQ(plain, found.value);
    // A record is built from a std::variant of its cases as from one of its cases.
    const Reading rebuilt{.value = plain};
    EXPECT_EQ(rebuilt, found);
    const Reading fromTemporary{.value = std::variant<Reading::Missing, Reading::Found>(Reading::Missing{})};
    EXPECT_TRUE(std::holds_alternative<Reading::Missing>(fromTemporary.value));
}

// Operations the cases do not allow are absent, not broken: move-only cases make a move-only
// record and a first case without a default makes a record without one.
TEST(CaseVariant, OffersOnlyWhatItsCasesAllow) {
    static_assert(!std::is_copy_constructible_v<Handle> && !std::is_copy_assignable_v<Handle>);
    static_assert(std::is_nothrow_move_constructible_v<Handle> && std::is_move_assignable_v<Handle>);
    static_assert(!std::is_default_constructible_v<Bound> && std::is_copy_constructible_v<Bound>);

    Handle open{.value = Handle::Open{.descriptor = std::make_unique<int>(7)}};
    Handle taken = std::move(open);
    ASSERT_TRUE(std::holds_alternative<Handle::Open>(taken.value));
    EXPECT_EQ(*std::get<Handle::Open>(taken.value).descriptor, 7);
    taken = Handle{.value = Handle::Closed{}};
    EXPECT_TRUE(std::holds_alternative<Handle::Closed>(taken.value));
    using PlainHandle = std::variant<Handle::Closed, Handle::Open>;
    static_assert(!std::is_constructible_v<decltype(taken.value), const PlainHandle&>);
    PlainHandle plain = Handle::Open{.descriptor = std::make_unique<int>(9)};
    const Handle fromPlain{.value = std::move(plain)};
    EXPECT_EQ(*std::get<Handle::Open>(fromPlain.value).descriptor, 9);

    Bound bound{.value = Bound::Limit(3)};
    Bound copy = bound;
    EXPECT_EQ(std::get<Bound::Limit>(copy.value).value, 3);
}

}  // namespace CORVALINE_FILE_LOCAL
}  // namespace corvaline
