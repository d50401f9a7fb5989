#include "Accessibility/AXReading.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

struct ToyElement {
    int id = 0;
    bool operator==(const ToyElement&) const = default;
};

// A reader that supplies only the operations the interface cannot make up itself.
class ToyReader : public AXReading<ToyElement> {
public:
    using AXReading<ToyElement>::children;

    std::map<int, std::vector<ToyElement>> tree;
    std::map<std::string, std::string> strings;
    std::map<std::string, bool> flags;
    std::optional<ax::AttributedString> text;
    mutable int childrenReads = 0;

    std::optional<std::vector<ToyElement>> children(const ToyElement& element, float) const override {
        ++childrenReads;
        const auto found = tree.find(element.id);
        return found == tree.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<ToyElement> elementAttribute(std::string_view, const ToyElement&, float) const override {
        return std::nullopt;
    }
    std::optional<std::string> stringAttribute(std::string_view attribute, const ToyElement&, float) const override {
        const auto found = strings.find(std::string(attribute));
        return found == strings.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::vector<std::string>> stringListAttribute(std::string_view, const ToyElement&,
                                                                float) const override {
        return std::nullopt;
    }
    std::optional<bool> boolAttribute(std::string_view attribute, const ToyElement&, float) const override {
        const auto found = flags.find(std::string(attribute));
        return found == flags.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<ax::Rect> frame(const ToyElement&, float) const override { return std::nullopt; }
    std::optional<ax::Range> textRangeAttribute(std::string_view, const ToyElement&, float) const override {
        return std::nullopt;
    }
    std::optional<ax::Rect> selectedTextMarkerRangeBounds(const ToyElement&, float) const override {
        return std::nullopt;
    }
    std::optional<ax::Rect> boundsForTextRange(ax::Range, const ToyElement&, float) const override {
        return std::nullopt;
    }
    std::optional<ax::AttributedString> attributedString(ax::Range, const ToyElement&, float) const override {
        return text;
    }
    std::optional<ax::Dictionary> fontDictionary(const ToyElement&, float) const override { return std::nullopt; }
};

class IdentifiedToyReader final : public ToyReader {
public:
    std::optional<std::string> stableIdentity(const ToyElement& element) const override {
        return std::to_string(element.id);
    }
};

std::vector<ToyElement> toys(std::initializer_list<int> ids) {
    std::vector<ToyElement> elements;
    for (const int id : ids) {
        elements.push_back(ToyElement{id});
    }
    return elements;
}

constexpr float timeout = 0.1f;
constexpr ToyElement list{1};
constexpr ToyElement empty{2};
constexpr ToyElement unreadable{3};

template <class Reader>
Reader withTree() {
    Reader reader;
    reader.tree = {{list.id, toys({10, 11, 12, 13, 14, 15, 16})}, {empty.id, {}}};
    return reader;
}

TEST(AXReadingDefaults, ChildReadsAreBuiltOnTheFullList) {
    const auto reader = withTree<ToyReader>();
    EXPECT_EQ(reader.childCount(list, timeout), 7);
    EXPECT_EQ(reader.childCount(empty, timeout), 0);
    EXPECT_EQ(reader.childCount(unreadable, timeout), std::nullopt);

    EXPECT_EQ(reader.children(list, AXIndexRange{3, 3}, timeout), std::vector<ToyElement>{});
    EXPECT_EQ(reader.children(list, AXIndexRange{2, 5}, timeout), toys({12, 13, 14}));
    EXPECT_EQ(reader.children(list, AXIndexRange{0, 7}, timeout), toys({10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(reader.children(list, AXIndexRange{0, 10}, timeout), std::nullopt);
    EXPECT_EQ(reader.children(unreadable, AXIndexRange{0, 0}, timeout), std::nullopt);

    reader.childrenReads = 0;
    EXPECT_EQ(reader.children(list, AXIndexRange{-1, 2}, timeout), std::nullopt);
    EXPECT_EQ(reader.childrenReads, 0);

    EXPECT_EQ(reader.childrenResult(list, timeout).availableValue(), toys({10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(reader.childrenResult(empty, timeout), AXChildrenReadResult<ToyElement>::available({}));
    EXPECT_EQ(reader.childrenResult(unreadable, timeout), AXChildrenReadResult<ToyElement>::noValue());
}

TEST(AXReadingDefaults, ChildIndexNeedsIdentities) {
    const auto anonymous = withTree<ToyReader>();
    EXPECT_FALSE(anonymous.elementsEqual(ToyElement{12}, ToyElement{12}));
    EXPECT_EQ(anonymous.childIndex(ToyElement{12}, list, timeout), std::nullopt);

    const auto identified = withTree<IdentifiedToyReader>();
    EXPECT_TRUE(identified.elementsEqual(ToyElement{12}, ToyElement{12}));
    EXPECT_EQ(identified.childIndex(ToyElement{12}, list, timeout), 2);
    EXPECT_EQ(identified.childIndex(ToyElement{99}, list, timeout), std::nullopt);
    EXPECT_EQ(identified.childIndex(ToyElement{12}, unreadable, timeout), std::nullopt);
}

// A reader whose identities are names, spelled precomposed or decomposed.
class NamedToyReader final : public ToyReader {
public:
    std::optional<std::string> stableIdentity(const ToyElement& element) const override {
        switch (element.id) {
            case 1: return "caf\u00e9";   // precomposed e with acute
            case 2: return "cafe\u0301";  // e followed by a combining acute
            case 3: return "cafe";
            default: return std::nullopt;
        }
    }
};

TEST(AXReadingDefaults, IdentitiesAreEqualAsText) {
    const NamedToyReader reader;
    EXPECT_TRUE(reader.elementsEqual(ToyElement{1}, ToyElement{2}));
    EXPECT_FALSE(reader.elementsEqual(ToyElement{1}, ToyElement{3}));
    EXPECT_FALSE(reader.elementsEqual(ToyElement{4}, ToyElement{4}));
}

TEST(AXReadingDefaults, ThreeWayFormsNeverFail) {
    ToyReader reader;
    reader.strings = {{"AXTitle", "Groceries"}};
    reader.flags = {{"AXFocused", false}};
    EXPECT_EQ(reader.stringAttributeResult("AXTitle", list, timeout), AXStringReadResult::available("Groceries"));
    EXPECT_EQ(reader.stringAttributeResult("AXValue", list, timeout), AXStringReadResult::noValue());
    EXPECT_EQ(reader.boolAttributeResult("AXFocused", list, timeout), AXBoolReadResult::available(false));
    EXPECT_EQ(reader.boolAttributeResult("AXEnabled", list, timeout), AXBoolReadResult::noValue());
    EXPECT_EQ(reader.intAttributeResult("AXNumberOfCharacters", list, timeout), AXIntReadResult::noValue());
}

TEST(AXReadingDefaults, OptionalReadsWithoutABasisAreAbsent) {
    ToyReader reader;
    EXPECT_EQ(reader.intAttribute("AXNumberOfCharacters", list, timeout), std::nullopt);
    EXPECT_EQ(reader.isAttributeSettable("AXValue", list, timeout), std::nullopt);
    EXPECT_EQ(reader.rangeForLine(0, list, timeout), std::nullopt);
    EXPECT_EQ(reader.stableIdentity(list), std::nullopt);

    EXPECT_EQ(reader.stringForTextRange({0, 4}, list, timeout), std::nullopt);
    reader.text = ax::AttributedString{{{"Milk", {}}, {", eggs", {{"AXFont", ax::Value::dictionary({})}}}}};
    EXPECT_EQ(reader.stringForTextRange({0, 10}, list, timeout), "Milk, eggs");
}

}  // namespace
}  // namespace corvaline
