#pragma once

// The live tree with one synthetic root added, whose children are a given list of live elements:
// the transcript reader started on that root sees a thread that holds nothing but those elements
// (one reply's exchange), and below them reads the live tree as it is.
//
// The root answers a fixed table without any accessibility call; every read of a live element
// goes to the live reader unchanged. The child count, child ranges, child index and text of a
// range are the reader interface's own defaults over these answers, for the root and for live
// elements alike. Built for one read and dropped after it.

#include "Accessibility/AXReading.h"
#include "Accessibility/AXUIElement.h"
#include "Platform/Core/CaseVariant.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvaline {

struct ProjectedCodexTranscriptElement {
    struct Live {
        AXUIElement element;
        bool operator==(const Live&) const = default;
    };
    struct Root {
        bool operator==(const Root&) const = default;
    };
    CaseVariant<Live, Root> value;

    static ProjectedCodexTranscriptElement live(AXUIElement element);
    static ProjectedCodexTranscriptElement root();

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    const AXUIElement* liveElement() const {
        const auto* live = std::get_if<Live>(&value);
        return live ? &live->element : nullptr;
    }
    bool operator==(const ProjectedCodexTranscriptElement&) const = default;
};
extern template class CaseVariant<
    ProjectedCodexTranscriptElement::Live, ProjectedCodexTranscriptElement::Root>;

class ProjectedCodexTranscriptReader final : public AXReading<ProjectedCodexTranscriptElement> {
public:
    using Element = ProjectedCodexTranscriptElement;
    using LiveElement = AXUIElement;

    static constexpr std::string_view rootRole = "AXScrollArea";
    static constexpr std::string_view rootIdentity = "projected-root";

    // `liveReader` must outlive this reader.
    ProjectedCodexTranscriptReader(std::vector<LiveElement> projectedChildren, const AXReading<LiveElement>& liveReader)
        : projectedChildren_(std::move(projectedChildren)), liveReader_(liveReader) {}

    const std::vector<LiveElement>& projectedChildren() const { return projectedChildren_; }
    const AXReading<LiveElement>& liveReader() const { return liveReader_; }

    using AXReading<Element>::children;
    std::optional<std::vector<Element>> children(const Element& element, float timeout) const override;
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
    std::optional<bool> boolAttribute(std::string_view attribute, const Element& element, float timeout) const override;
    AXBoolReadResult boolAttributeResult(std::string_view attribute, const Element& element,
                                         float timeout) const override;
    std::optional<bool> isAttributeSettable(std::string_view attribute, const Element& element,
                                            float timeout) const override;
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
    std::optional<ax::AttributedString> attributedString(ax::Range range, const Element& element,
                                                         float timeout) const override;
    std::optional<ax::Dictionary> fontDictionary(const Element& element, float timeout) const override;

private:
    static std::vector<Element> wrapped(const std::vector<LiveElement>& elements);

    std::vector<LiveElement> projectedChildren_;
    const AXReading<LiveElement>& liveReader_;
};

}  // namespace corvaline
