#include "Apps/OpenAIDesktop/Codex/Extraction/ProjectedCodexTranscriptReader.h"

namespace corvaline {

std::optional<std::vector<ProjectedCodexTranscriptReader::Element>> ProjectedCodexTranscriptReader::children(
    const Element& element, float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return wrapped(projectedChildren_);
    auto items = liveReader_.children(*live, timeout);
    if (!items) return std::nullopt;
    return wrapped(*items);
}

AXChildrenReadResult<ProjectedCodexTranscriptReader::Element> ProjectedCodexTranscriptReader::childrenResult(
    const Element& element, float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return AXChildrenReadResult<Element>::available(wrapped(projectedChildren_));
    auto read = liveReader_.childrenResult(*live, timeout);
    if (const auto* available = read.as<AXChildrenReadResult<LiveElement>::Available>()) {
        return AXChildrenReadResult<Element>::available(wrapped(available->value));
    }
    if (read.is<AXChildrenReadResult<LiveElement>::NoValue>()) {
        return AXChildrenReadResult<Element>::noValue();
    }
    return AXChildrenReadResult<Element>::failure();
}

std::optional<ProjectedCodexTranscriptReader::Element> ProjectedCodexTranscriptReader::elementAttribute(
    std::string_view attribute, const Element& element, float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return std::nullopt;
    auto found = liveReader_.elementAttribute(attribute, *live, timeout);
    if (!found) return std::nullopt;
    return Element::live(std::move(*found));
}

std::optional<std::string> ProjectedCodexTranscriptReader::stringAttribute(std::string_view attribute,
                                                                           const Element& element,
                                                                           float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return attribute == "AXRole" ? std::optional<std::string>(rootRole) : std::nullopt;
    return liveReader_.stringAttribute(attribute, *live, timeout);
}

AXStringReadResult ProjectedCodexTranscriptReader::stringAttributeResult(std::string_view attribute,
                                                                         const Element& element, float timeout) const {
    const auto* live = element.liveElement();
    if (!live) {
        return attribute == "AXRole" ? AXStringReadResult::available(std::string(rootRole))
                                     : AXStringReadResult::noValue();
    }
    return liveReader_.stringAttributeResult(attribute, *live, timeout);
}

std::optional<std::vector<std::string>> ProjectedCodexTranscriptReader::stringListAttribute(std::string_view attribute,
                                                                                            const Element& element,
                                                                                            float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return std::nullopt;
    return liveReader_.stringListAttribute(attribute, *live, timeout);
}

std::optional<int64_t> ProjectedCodexTranscriptReader::intAttribute(std::string_view attribute, const Element& element,
                                                                    float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return std::nullopt;
    return liveReader_.intAttribute(attribute, *live, timeout);
}

AXIntReadResult ProjectedCodexTranscriptReader::intAttributeResult(std::string_view attribute, const Element& element,
                                                                   float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return AXIntReadResult::noValue();
    return liveReader_.intAttributeResult(attribute, *live, timeout);
}

std::optional<bool> ProjectedCodexTranscriptReader::boolAttribute(std::string_view attribute, const Element& element,
                                                                  float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return std::nullopt;
    return liveReader_.boolAttribute(attribute, *live, timeout);
}

AXBoolReadResult ProjectedCodexTranscriptReader::boolAttributeResult(std::string_view attribute, const Element& element,
                                                                     float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return AXBoolReadResult::noValue();
    return liveReader_.boolAttributeResult(attribute, *live, timeout);
}

std::optional<bool> ProjectedCodexTranscriptReader::isAttributeSettable(std::string_view attribute,
                                                                        const Element& element, float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return std::nullopt;
    return liveReader_.isAttributeSettable(attribute, *live, timeout);
}

std::optional<std::string> ProjectedCodexTranscriptReader::stableIdentity(const Element& element) const {
    const auto* live = element.liveElement();
    if (!live) return std::string(rootIdentity);
    return liveReader_.stableIdentity(*live);
}

bool ProjectedCodexTranscriptReader::elementsEqual(const Element& first, const Element& second) const {
    const auto* firstLive = first.liveElement();
    const auto* secondLive = second.liveElement();
    if (!firstLive || !secondLive) return !firstLive && !secondLive;
    return liveReader_.elementsEqual(*firstLive, *secondLive);
}

std::optional<ax::Rect> ProjectedCodexTranscriptReader::frame(const Element& element, float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return std::nullopt;
    return liveReader_.frame(*live, timeout);
}

std::optional<ax::Range> ProjectedCodexTranscriptReader::textRangeAttribute(std::string_view attribute,
                                                                            const Element& element,
                                                                            float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return std::nullopt;
    return liveReader_.textRangeAttribute(attribute, *live, timeout);
}

std::optional<ax::Range> ProjectedCodexTranscriptReader::textRangeAttributeAsRead(std::string_view attribute,
                                                                                  const Element& element,
                                                                                  float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return std::nullopt;
    return liveReader_.textRangeAttributeAsRead(attribute, *live, timeout);
}

std::optional<ax::Range> ProjectedCodexTranscriptReader::rangeForLine(int64_t line, const Element& element,
                                                                      float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return std::nullopt;
    return liveReader_.rangeForLine(line, *live, timeout);
}

std::optional<ax::Rect> ProjectedCodexTranscriptReader::selectedTextMarkerRangeBounds(const Element& element,
                                                                                      float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return std::nullopt;
    return liveReader_.selectedTextMarkerRangeBounds(*live, timeout);
}

std::optional<ax::Rect> ProjectedCodexTranscriptReader::boundsForTextRange(ax::Range range, const Element& element,
                                                                           float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return std::nullopt;
    return liveReader_.boundsForTextRange(range, *live, timeout);
}

std::optional<ax::AttributedString> ProjectedCodexTranscriptReader::attributedString(ax::Range range,
                                                                                     const Element& element,
                                                                                     float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return std::nullopt;
    return liveReader_.attributedString(range, *live, timeout);
}

std::optional<ax::Dictionary> ProjectedCodexTranscriptReader::fontDictionary(const Element& element,
                                                                             float timeout) const {
    const auto* live = element.liveElement();
    if (!live) return std::nullopt;
    return liveReader_.fontDictionary(*live, timeout);
}

std::vector<ProjectedCodexTranscriptReader::Element> ProjectedCodexTranscriptReader::wrapped(
    const std::vector<LiveElement>& elements) {
    std::vector<Element> items;
    items.reserve(elements.size());
    for (const auto& element : elements) items.push_back(Element::live(element));
    return items;
}

ProjectedCodexTranscriptElement ProjectedCodexTranscriptElement::live(AXUIElement element) {
    return {Live{std::move(element)}};
}

ProjectedCodexTranscriptElement ProjectedCodexTranscriptElement::root() { return {Root{}}; }

template class CaseVariant<ProjectedCodexTranscriptElement::Live, ProjectedCodexTranscriptElement::Root>;

}  // namespace corvaline
