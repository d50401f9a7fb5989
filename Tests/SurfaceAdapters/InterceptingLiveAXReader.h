#pragma once

#include "Accessibility/LiveAXReader.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline::testing {

// The live reader, recording the ranges of every text-range read, calling a hook before each
// read of an attribute (so a test can change the app between two reads of one road) and refusing
// the text ranges a test names.
class InterceptingLiveAXReader final : public AXReading<AXUIElement> {
public:
    std::function<void(std::string_view attribute)> beforeRead;
    std::function<bool(ax::Range range)> refusesStringRange;
    // A text the host answers in place of the field's own, when it gives one.
    std::function<std::optional<std::string>(ax::Range range)> answersStringRange;
    mutable std::vector<ax::Range> stringRanges;

    using AXReading<AXUIElement>::children;
    std::optional<std::vector<AXUIElement>> children(const AXUIElement& e, float t) const override {
        note("AXChildren");
        return live_.children(e, t);
    }
    std::optional<AXUIElement> elementAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        note(a);
        return live_.elementAttribute(a, e, t);
    }
    std::optional<std::string> stringAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        note(a);
        return live_.stringAttribute(a, e, t);
    }
    AXStringReadResult stringAttributeResult(std::string_view a, const AXUIElement& e, float t) const override {
        note(a);
        return live_.stringAttributeResult(a, e, t);
    }
    std::optional<std::vector<std::string>> stringListAttribute(std::string_view a, const AXUIElement& e,
                                                                float t) const override {
        note(a);
        return live_.stringListAttribute(a, e, t);
    }
    std::optional<int64_t> intAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        note(a);
        return live_.intAttribute(a, e, t);
    }
    std::optional<bool> boolAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        note(a);
        return live_.boolAttribute(a, e, t);
    }
    std::optional<bool> isAttributeSettable(std::string_view a, const AXUIElement& e, float t) const override {
        return live_.isAttributeSettable(a, e, t);
    }
    std::optional<std::string> stableIdentity(const AXUIElement& e) const override { return live_.stableIdentity(e); }
    bool elementsEqual(const AXUIElement& a, const AXUIElement& b) const override { return live_.elementsEqual(a, b); }
    std::optional<ax::Rect> frame(const AXUIElement& e, float t) const override { return live_.frame(e, t); }
    std::optional<ax::Range> textRangeAttribute(std::string_view a, const AXUIElement& e, float t) const override {
        note(a);
        return live_.textRangeAttribute(a, e, t);
    }
    std::optional<ax::Range> textRangeAttributeAsRead(std::string_view a, const AXUIElement& e, float t) const override {
        note(a);
        return live_.textRangeAttributeAsRead(a, e, t);
    }
    std::optional<ax::Range> rangeForLine(int64_t line, const AXUIElement& e, float t) const override {
        return live_.rangeForLine(line, e, t);
    }
    std::optional<ax::Rect> selectedTextMarkerRangeBounds(const AXUIElement& e, float t) const override {
        return live_.selectedTextMarkerRangeBounds(e, t);
    }
    std::optional<ax::Rect> boundsForTextRange(ax::Range r, const AXUIElement& e, float t) const override {
        return live_.boundsForTextRange(r, e, t);
    }
    std::optional<std::string> stringForTextRange(ax::Range r, const AXUIElement& e, float t) const override {
        note("AXStringForRange");
        stringRanges.push_back(r);
        if (refusesStringRange && refusesStringRange(r)) return std::nullopt;
        if (answersStringRange) {
            if (auto answer = answersStringRange(r)) return answer;
        }
        return live_.stringForTextRange(r, e, t);
    }
    std::optional<ax::AttributedString> attributedString(ax::Range r, const AXUIElement& e, float t) const override {
        return live_.attributedString(r, e, t);
    }
    std::optional<ax::Dictionary> fontDictionary(const AXUIElement& e, float t) const override {
        return live_.fontDictionary(e, t);
    }

private:
    void note(std::string_view attribute) const {
        if (beforeRead) beforeRead(attribute);
    }

    LiveAXReader live_;
};

}  // namespace corvaline::testing
