#pragma once

#include "Accessibility/AXReadResult.h"
#include "Platform/Accessibility/AXGeometry.h"
#include "Platform/Accessibility/AXValue.h"
#include "Platform/Core/UnicodeText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvaline {

// A half-open range of child positions, lowerBound..<upperBound.
struct AXIndexRange {
    int64_t lowerBound = 0;
    int64_t upperBound = 0;
    bool operator==(const AXIndexRange&) const = default;
};

// Every read the system makes of another application's user interface. Each
// operation that talks to the host takes its own messaging timeout in seconds, so a
// hung host stalls the caller by about that much per request, and returns an
// optional value or a three-way outcome. Readers keep no state, never write to the
// host, never retry and never log; they run on the caller's thread.
//
// Surface-reading code is written against this interface so that a reader wrapping
// the live tree, or standing in for part of it, can replace the live one. The
// operations with a body below are defaults built on the others; an implementation
// that overrides only one of the two `children` overloads brings the other in with a
// using-declaration.
template <class Element>
class AXReading {
public:
    virtual ~AXReading() = default;

    virtual std::optional<std::vector<Element>> children(const Element& element, float timeout) const = 0;

    virtual std::optional<int64_t> childCount(const Element& element, float timeout) const {
        const auto items = children(element, timeout);
        if (!items) {
            return std::nullopt;
        }
        return static_cast<int64_t>(items->size());
    }

    virtual std::optional<std::vector<Element>> children(const Element& element, AXIndexRange range,
                                                         float timeout) const {
        if (range.lowerBound < 0 || range.upperBound < range.lowerBound) {
            return std::nullopt;
        }
        const auto items = children(element, timeout);
        if (!items || static_cast<int64_t>(items->size()) < range.upperBound) {
            return std::nullopt;
        }
        return std::vector<Element>(items->begin() + range.lowerBound, items->begin() + range.upperBound);
    }

    virtual std::optional<int64_t> childIndex(const Element& child, const Element& parent, float timeout) const {
        const auto items = children(parent, timeout);
        if (!items) {
            return std::nullopt;
        }
        for (size_t position = 0; position < items->size(); ++position) {
            if (elementsEqual((*items)[position], child)) {
                return static_cast<int64_t>(position);
            }
        }
        return std::nullopt;
    }

    virtual AXChildrenReadResult<Element> childrenResult(const Element& element, float timeout) const {
        auto items = children(element, timeout);
        if (!items) {
            return AXChildrenReadResult<Element>::noValue();
        }
        return AXChildrenReadResult<Element>::available(std::move(*items));
    }

    virtual std::optional<Element> elementAttribute(std::string_view attribute, const Element& element,
                                                    float timeout) const = 0;

    virtual std::optional<std::string> stringAttribute(std::string_view attribute, const Element& element,
                                                       float timeout) const = 0;

    virtual AXStringReadResult stringAttributeResult(std::string_view attribute, const Element& element,
                                                     float timeout) const {
        return fromOptional(stringAttribute(attribute, element, timeout));
    }

    virtual std::optional<std::vector<std::string>> stringListAttribute(std::string_view attribute,
                                                                        const Element& element,
                                                                        float timeout) const = 0;

    virtual std::optional<int64_t> intAttribute(std::string_view, const Element&, float) const {
        return std::nullopt;
    }

    virtual AXIntReadResult intAttributeResult(std::string_view attribute, const Element& element,
                                               float timeout) const {
        return fromOptional(intAttribute(attribute, element, timeout));
    }

    virtual std::optional<bool> boolAttribute(std::string_view attribute, const Element& element,
                                              float timeout) const = 0;

    virtual AXBoolReadResult boolAttributeResult(std::string_view attribute, const Element& element,
                                                 float timeout) const {
        return fromOptional(boolAttribute(attribute, element, timeout));
    }

    virtual std::optional<bool> isAttributeSettable(std::string_view, const Element&, float) const {
        return std::nullopt;
    }

    virtual std::optional<std::string> stableIdentity(const Element&) const { return std::nullopt; }

    virtual bool elementsEqual(const Element& first, const Element& second) const {
        const auto firstIdentity = stableIdentity(first);
        const auto secondIdentity = stableIdentity(second);
        // Identities are compared as text, by canonical equivalence, not byte for byte.
        return firstIdentity && secondIdentity && text::canonicallyEquivalent(*firstIdentity, *secondIdentity);
    }

    virtual std::optional<ax::Rect> frame(const Element& element, float timeout) const = 0;

    // The range, absent when unreadable or when its location or length is negative.
    virtual std::optional<ax::Range> textRangeAttribute(std::string_view attribute, const Element& element,
                                                        float timeout) const = 0;

    // The range as the element reports it, a negative location or length included, for the
    // readers that tell a caret reported below 0 (an unusable selection, a definitive answer)
    // from a range that could not be read (worth a retry). A reader that cannot tell the two
    // apart answers as `textRangeAttribute` does.
    virtual std::optional<ax::Range> textRangeAttributeAsRead(std::string_view attribute, const Element& element,
                                                              float timeout) const {
        return textRangeAttribute(attribute, element, timeout);
    }

    virtual std::optional<ax::Range> rangeForLine(int64_t, const Element&, float) const { return std::nullopt; }

    virtual std::optional<ax::Rect> selectedTextMarkerRangeBounds(const Element& element, float timeout) const = 0;

    virtual std::optional<ax::Rect> boundsForTextRange(ax::Range range, const Element& element,
                                                       float timeout) const = 0;

    virtual std::optional<std::string> stringForTextRange(ax::Range range, const Element& element,
                                                          float timeout) const {
        const auto text = attributedString(range, element, timeout);
        if (!text) {
            return std::nullopt;
        }
        return text->string();
    }

    virtual std::optional<ax::AttributedString> attributedString(ax::Range range, const Element& element,
                                                                 float timeout) const = 0;

    virtual std::optional<ax::Dictionary> fontDictionary(const Element& element, float timeout) const = 0;

private:
    template <class T>
    static AXReadResult<T> fromOptional(std::optional<T> value) {
        if (!value) {
            return AXReadResult<T>::noValue();
        }
        return AXReadResult<T>::available(std::move(*value));
    }
};

}  // namespace corvaline
