#pragma once

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"

namespace corvaline {

// The reader over the live accessibility interface. It implements every operation
// itself: one request per read (two for `frame` and `selectedTextMarkerRangeBounds`),
// each preceded by setting the read's timeout on the element reference it asks.
// Stateless: all copies are interchangeable.
class LiveAXReader final : public AXReading<AXUIElement> {
public:
    using Element = AXUIElement;

    std::optional<std::vector<Element>> children(const Element& element, float timeout) const override;
    std::optional<int64_t> childCount(const Element& element, float timeout) const override;
    std::optional<std::vector<Element>> children(const Element& element, AXIndexRange range,
                                                 float timeout) const override;
    std::optional<int64_t> childIndex(const Element& child, const Element& parent, float timeout) const override;
    AXChildrenReadResult<Element> childrenResult(const Element& element, float timeout) const override;
    std::optional<Element> elementAttribute(std::string_view attribute, const Element& element,
                                            float timeout) const override;
    std::optional<std::string> stringAttribute(std::string_view attribute, const Element& element,
                                               float timeout) const override;
    AXStringReadResult stringAttributeResult(std::string_view attribute, const Element& element,
                                             float timeout) const override;
    std::optional<std::vector<std::string>> stringListAttribute(std::string_view attribute, const Element& element,
                                                                float timeout) const override;
    std::optional<int64_t> intAttribute(std::string_view attribute, const Element& element,
                                        float timeout) const override;
    AXIntReadResult intAttributeResult(std::string_view attribute, const Element& element,
                                       float timeout) const override;
    std::optional<bool> boolAttribute(std::string_view attribute, const Element& element,
                                      float timeout) const override;
    AXBoolReadResult boolAttributeResult(std::string_view attribute, const Element& element,
                                         float timeout) const override;
    std::optional<bool> isAttributeSettable(std::string_view attribute, const Element& element,
                                            float timeout) const override;
    // The element's hash in lower-case hexadecimal; makes no request and is never absent.
    std::optional<std::string> stableIdentity(const Element& element) const override;
    bool elementsEqual(const Element& first, const Element& second) const override;
    std::optional<ax::Rect> frame(const Element& element, float timeout) const override;
    std::optional<ax::Range> textRangeAttribute(std::string_view attribute, const Element& element,
                                                float timeout) const override;
    std::optional<ax::Range> textRangeAttributeAsRead(std::string_view attribute, const Element& element,
                                                      float timeout) const override;
    std::optional<ax::Range> rangeForLine(int64_t line, const Element& element, float timeout) const override;
    std::optional<ax::Rect> selectedTextMarkerRangeBounds(const Element& element, float timeout) const override;
    std::optional<ax::Rect> boundsForTextRange(ax::Range range, const Element& element, float timeout) const override;
    std::optional<std::string> stringForTextRange(ax::Range range, const Element& element,
                                                  float timeout) const override;
    std::optional<ax::AttributedString> attributedString(ax::Range range, const Element& element,
                                                         float timeout) const override;
    std::optional<ax::Dictionary> fontDictionary(const Element& element, float timeout) const override;

    // An attribute read that gives the value only when it is a text-marker range.
    std::optional<ax::TextMarkerRange> textMarkerRangeAttribute(std::string_view attribute, const Element& element,
                                                                float timeout) const;
};

}  // namespace corvaline
