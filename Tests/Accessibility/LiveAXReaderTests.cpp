#include "Accessibility/LiveAXReader.h"

#include "Tests/Accessibility/SimulatedApplicationTest.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using ax::SimulatedRequestKind;

constexpr float timeout = 0.25f;

class LiveAXReaderTest : public testing::SimulatedApplicationTest {
protected:
    LiveAXReaderTest() : SimulatedApplicationTest("notebook-document.json") {}

    LiveAXReader reader;
};

struct StringCase {
    const char* element;
    const char* attribute;
    float timeout;
    AXStringReadResult expected;
};

TEST_F(LiveAXReaderTest, StringReadsTellProvenAbsenceFromOpenFailure) {
    const StringCase cases[] = {
        {"status", "AXValue", timeout, AXStringReadResult::available("Saved")},
        {"preview", "AXURL", timeout, AXStringReadResult::available("https://example.com/notes/groceries")},
        {"samples", "url", timeout, AXStringReadResult::available("https://example.com/notes?id=7")},
        {"status", "AXHelp", timeout, AXStringReadResult::noValue()},              // no value
        {"status", "AXPlaceholderValue", timeout, AXStringReadResult::noValue()},  // unsupported
        {"status", "AXTitle", timeout, AXStringReadResult::failure()},             // slower than the timeout
        {"status", "AXTitle", 20, AXStringReadResult::noValue()},                  // waited for: unsupported
        {"status", "AXDescription", timeout, AXStringReadResult::failure()},       // success without a value
        {"samples", "number 4", timeout, AXStringReadResult::failure()},           // another kind
        {"samples", "strings", timeout, AXStringReadResult::failure()},
        {"samples", "api disabled", timeout, AXStringReadResult::failure()},
        {"samples", "invalid", timeout, AXStringReadResult::failure()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + c.attribute);
        host->clearRequests();
        EXPECT_EQ(reader.stringAttributeResult(c.attribute, element(c.element), c.timeout), c.expected);
        EXPECT_EQ(reader.stringAttribute(c.attribute, element(c.element), c.timeout), c.expected.availableValue());
        EXPECT_EQ(host->requestCount(c.attribute), 2u);
    }
}

TEST_F(LiveAXReaderTest, IntReadsTakeNumbersAndStrictDecimalText) {
    constexpr auto largest = std::numeric_limits<int64_t>::max();
    constexpr auto smallest = std::numeric_limits<int64_t>::min();
    const std::pair<const char*, AXIntReadResult> cases[] = {
        {"text 42", AXIntReadResult::available(42)},
        {"text +7", AXIntReadResult::available(7)},
        {"text -3", AXIntReadResult::available(-3)},
        {"text max", AXIntReadResult::available(largest)},
        {"text min", AXIntReadResult::available(smallest)},
        {"text empty", AXIntReadResult::failure()},
        {"text minus", AXIntReadResult::failure()},
        {"text plus", AXIntReadResult::failure()},
        {"text leading space", AXIntReadResult::failure()},
        {"text trailing space", AXIntReadResult::failure()},
        {"text decimal point", AXIntReadResult::failure()},
        {"text two signs", AXIntReadResult::failure()},
        {"text full-width digits", AXIntReadResult::failure()},
        {"text overflow", AXIntReadResult::failure()},
        {"number 4", AXIntReadResult::available(4)},
        {"number 4.7", AXIntReadResult::available(4)},
        {"number -4.7", AXIntReadResult::available(-4)},
        {"boolean true", AXIntReadResult::available(1)},
        {"url", AXIntReadResult::failure()},
        {"missing", AXIntReadResult::noValue()},
    };
    for (const auto& [attribute, expected] : cases) {
        SCOPED_TRACE(attribute);
        EXPECT_EQ(reader.intAttributeResult(attribute, element("samples"), timeout), expected);
        EXPECT_EQ(reader.intAttribute(attribute, element("samples"), timeout), expected.availableValue());
    }
}

TEST_F(LiveAXReaderTest, BoolReadsTakeBooleansAndNumbersButNotText) {
    const std::tuple<const char*, const char*, AXBoolReadResult> cases[] = {
        {"samples", "boolean true", AXBoolReadResult::available(true)},
        {"samples", "boolean false", AXBoolReadResult::available(false)},
        {"samples", "number 2", AXBoolReadResult::available(true)},
        {"samples", "number 0", AXBoolReadResult::available(false)},
        {"samples", "number 4.7", AXBoolReadResult::available(true)},
        {"body", "AXEnabled", AXBoolReadResult::available(true)},
        {"samples", "text true", AXBoolReadResult::failure()},
        {"samples", "missing", AXBoolReadResult::noValue()},
        {"status", "AXHelp", AXBoolReadResult::noValue()},
        {"status", "AXTitle", AXBoolReadResult::failure()},
    };
    for (const auto& [id, attribute, expected] : cases) {
        SCOPED_TRACE(std::string(id) + " " + attribute);
        EXPECT_EQ(reader.boolAttributeResult(attribute, element(id), timeout), expected);
        EXPECT_EQ(reader.boolAttribute(attribute, element(id), timeout), expected.availableValue());
    }
}

TEST_F(LiveAXReaderTest, StringListsTakeListsOfStringsAndSingleStrings) {
    using Texts = std::vector<std::string>;
    const std::tuple<const char*, const char*, std::optional<Texts>> cases[] = {
        {"samples", "strings", Texts{"milk", "eggs"}},
        {"preview", "AXDOMClassList", Texts{"preview", "rendered"}},
        {"body", "AXDOMClassList", Texts{"note-body"}},
        {"samples", "no strings", Texts{}},
        {"samples", "strings and a number", std::nullopt},
        {"samples", "url", std::nullopt},
        {"samples", "missing", std::nullopt},
    };
    for (const auto& [id, attribute, expected] : cases) {
        SCOPED_TRACE(std::string(id) + " " + attribute);
        EXPECT_EQ(reader.stringListAttribute(attribute, element(id), timeout), expected);
    }
}

TEST_F(LiveAXReaderTest, ChildrenAndTheirSlicesAskOnlyWhatTheyNeed) {
    const auto toolbar = element("toolbar");
    const auto buttons =
        elements({"bold", "italic", "underline", "checklist", "table", "share", "search"});
    using Elements = std::optional<std::vector<AXUIElement>>;
    struct Case {
        const char* name;
        std::function<Elements()> read;
        Elements expected;
        size_t requests;
    };
    const Case cases[] = {
        {"all", [&] { return reader.children(toolbar, timeout); }, buttons, 1},
        {"empty list", [&] { return reader.children(element("sidebar"), timeout); }, std::vector<AXUIElement>{}, 1},
        {"not a list", [&] { return reader.children(element("status"), timeout); }, std::nullopt, 1},
        {"a list holding a non-element", [&] { return reader.children(element("word-count"), timeout); },
         std::nullopt, 1},
        {"3..<3", [&] { return reader.children(toolbar, AXIndexRange{3, 3}, timeout); }, std::vector<AXUIElement>{},
         0},
        {"-1..<2", [&] { return reader.children(toolbar, AXIndexRange{-1, 2}, timeout); }, std::nullopt, 0},
        {"4..<2", [&] { return reader.children(toolbar, AXIndexRange{4, 2}, timeout); }, std::nullopt, 0},
        {"0..<10 of 7", [&] { return reader.children(toolbar, AXIndexRange{0, 10}, timeout); }, std::nullopt, 1},
        {"2..<5", [&] { return reader.children(toolbar, AXIndexRange{2, 5}, timeout); },
         elements({"underline", "checklist", "table"}), 1},
        {"slice of a non-list", [&] { return reader.children(element("status"), AXIndexRange{0, 1}, timeout); },
         std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host->clearRequests();
        EXPECT_EQ(c.read(), c.expected);
        EXPECT_EQ(host->requestCount("AXChildren"), c.requests);
    }

    host->clearRequests();
    EXPECT_EQ(reader.children(toolbar, AXIndexRange{2, 5}, timeout), elements({"underline", "checklist", "table"}));
    ASSERT_EQ(host->requests().size(), 1u);
    EXPECT_EQ(host->requests()[0].kind, SimulatedRequestKind::copyValues);
}

TEST_F(LiveAXReaderTest, ChildrenResultIsThreeWay) {
    EXPECT_EQ(reader.childrenResult(element("sidebar"), timeout), AXChildrenReadResult<AXUIElement>::available({}));
    EXPECT_EQ(reader.childrenResult(element("status"), timeout), AXChildrenReadResult<AXUIElement>::failure());
    host->setAttribute(processIdentifier, "sidebar", "AXChildren", ax::Answer::failing(ax::attributeUnsupported));
    EXPECT_EQ(reader.childrenResult(element("sidebar"), timeout), AXChildrenReadResult<AXUIElement>::noValue());
    host->setFault(processIdentifier, "sidebar", "AXChildren", ax::SimulatedFault{.error = ax::cannotComplete});
    EXPECT_EQ(reader.childrenResult(element("sidebar"), timeout), AXChildrenReadResult<AXUIElement>::failure());
}

TEST_F(LiveAXReaderTest, ChildCountAsksForTheCountAlone) {
    EXPECT_EQ(reader.childCount(element("toolbar"), timeout), 7);
    EXPECT_EQ(reader.childCount(element("sidebar"), timeout), 0);
    EXPECT_EQ(reader.childCount(element("status"), timeout), std::nullopt);
    const auto requests = host->requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.kind, SimulatedRequestKind::valueCount);
    }
}

TEST_F(LiveAXReaderTest, ChildIndexAsksTheParentWithItsOwnTimeout) {
    const auto toolbar = element("toolbar");
    const auto table = element("table");
    EXPECT_EQ(reader.childIndex(table, toolbar, timeout), 4);
    EXPECT_EQ(toolbar.messagingTimeout(), timeout);
    EXPECT_EQ(table.messagingTimeout(), 0.0f);
    EXPECT_EQ(host->requestCount("toolbar", "AXIndexForChildUIElement"), 1u);

    EXPECT_EQ(reader.childIndex(element("bold"), element("sidebar"), timeout), std::nullopt);
    // A host that answers a negative position.
    EXPECT_EQ(reader.childIndex(element("preview-heading"), element("preview"), timeout), std::nullopt);
}

TEST_F(LiveAXReaderTest, ElementAttributeAcceptsOnlyElements) {
    const auto application = ax::Element::application(processIdentifier);
    EXPECT_EQ(reader.elementAttribute("AXFocusedUIElement", application, timeout), element("body"));
    EXPECT_EQ(reader.elementAttribute("AXTitle", application, timeout), std::nullopt);
    EXPECT_EQ(reader.elementAttribute("AXMainWindow", application, timeout), std::nullopt);
}

TEST_F(LiveAXReaderTest, FrameReadsPositionThenSize) {
    struct Case {
        const char* element;
        std::optional<ax::Rect> expected;
        size_t sizeRequests;
    };
    const Case cases[] = {
        {"body", ax::Rect{{120, 140}, {600, 400}}, 1},
        {"window", ax::Rect{{100, 80}, {640, 480}}, 1},
        {"status", std::nullopt, 1},      // the size read fails
        {"ruler", std::nullopt, 1},       // the position holds a size
        {"word-count", std::nullopt, 0},  // the position is not a value box: no size asked
        {"sidebar", std::nullopt, 0},     // no position at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        host->clearRequests();
        EXPECT_EQ(reader.frame(element(c.element), timeout), c.expected);
        EXPECT_EQ(host->requestCount("AXPosition"), 1u);
        EXPECT_EQ(host->requestCount("AXSize"), c.sizeRequests);
    }
}

// A range attribute is kept as read, negative parts included, so that a reader can tell an
// unusable selection from an unreadable one; line ranges refuse negative parts.
TEST_F(LiveAXReaderTest, TextRangesRefuseNegativePartsUnlessAskedAsRead) {
    const auto samples = element("samples");
    EXPECT_EQ(reader.textRangeAttribute("AXSelectedTextRange", element("body"), timeout), (ax::Range{16, 0}));
    EXPECT_EQ(reader.textRangeAttribute("range", samples, timeout), (ax::Range{2, 3}));
    EXPECT_EQ(reader.textRangeAttribute("range negative location", samples, timeout), std::nullopt);
    EXPECT_EQ(reader.textRangeAttribute("range negative length", samples, timeout), std::nullopt);
    EXPECT_EQ(reader.textRangeAttribute("point", samples, timeout), std::nullopt);
    EXPECT_EQ(reader.textRangeAttribute("missing", samples, timeout), std::nullopt);
    // As read: a caret reported below 0 is an answer, an unreadable range is none.
    EXPECT_EQ(reader.textRangeAttributeAsRead("range", samples, timeout), (ax::Range{2, 3}));
    EXPECT_EQ(reader.textRangeAttributeAsRead("range negative location", samples, timeout), (ax::Range{-1, 3}));
    EXPECT_EQ(reader.textRangeAttributeAsRead("range negative length", samples, timeout), (ax::Range{2, -1}));
    EXPECT_EQ(reader.textRangeAttributeAsRead("point", samples, timeout), std::nullopt);
    EXPECT_EQ(reader.textRangeAttributeAsRead("missing", samples, timeout), std::nullopt);

    const auto body = element("body");
    EXPECT_EQ(reader.rangeForLine(0, body, timeout), (ax::Range{0, 11}));
    EXPECT_EQ(reader.rangeForLine(1, body, timeout), (ax::Range{11, 5}));
    EXPECT_EQ(reader.rangeForLine(-1, body, timeout), (ax::Range{0, 0}));  // passed on unchanged
    EXPECT_EQ(reader.rangeForLine(7, body, timeout), std::nullopt);        // negative length
    EXPECT_EQ(reader.rangeForLine(3, body, timeout), std::nullopt);
    EXPECT_EQ(reader.rangeForLine(0, element("status"), timeout), std::nullopt);
}

TEST_F(LiveAXReaderTest, SelectedTextMarkerBoundsNeedAMarkerRangeFirst) {
    EXPECT_EQ(reader.selectedTextMarkerRangeBounds(element("body"), timeout), (ax::Rect{{160, 158}, {0, 18}}));
    EXPECT_EQ(reader.selectedTextMarkerRangeBounds(element("preview"), timeout), (ax::Rect{{130, 300}, {24, 16}}));
    EXPECT_EQ(host->requestCount("AXBoundsForTextMarkerRange"), 2u);

    host->clearRequests();
    // Its selection is a plain range, not a marker range: the bounds are never asked.
    EXPECT_EQ(reader.selectedTextMarkerRangeBounds(element("status"), timeout), std::nullopt);
    EXPECT_EQ(host->requestCount("AXSelectedTextMarkerRange"), 1u);
    EXPECT_EQ(host->requestCount("AXBoundsForTextMarkerRange"), 0u);

    EXPECT_EQ(reader.textMarkerRangeAttribute("AXSelectedTextMarkerRange", element("body"), timeout),
              (ax::TextMarkerRange{{"body:16"}, {"body:16"}}));
}

TEST_F(LiveAXReaderTest, RangeParameterizedReadsAcceptOnlyTheirKind) {
    const auto body = element("body");
    EXPECT_EQ(reader.boundsForTextRange({0, 4}, body, timeout), (ax::Rect{{120, 140}, {36, 18}}));
    EXPECT_EQ(reader.boundsForTextRange({16, 0}, body, timeout), (ax::Rect{{160, 158}, {0, 18}}));
    EXPECT_EQ(reader.boundsForTextRange({4, 1}, body, timeout), std::nullopt);  // answers a range
    EXPECT_EQ(reader.boundsForTextRange({9, 9}, body, timeout), std::nullopt);

    EXPECT_EQ(reader.stringForTextRange({0, 4}, body, timeout), "Milk");
    EXPECT_EQ(reader.stringForTextRange({11, 5}, body, timeout), std::nullopt);  // answers a URL

    const auto text = reader.attributedString({0, 10}, body, timeout);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), "Milk, eggs");
    ASSERT_EQ(text->runs.size(), 2u);
    EXPECT_EQ(*text->runs[0].attributes.at("AXFont").asDictionary()->at("AXFontName").asString(), "SerifText-Bold");
    EXPECT_EQ(reader.attributedString({11, 5}, body, timeout), std::nullopt);  // answers plain text

    EXPECT_EQ(reader.fontDictionary(body, timeout)->at("AXFontSize"), ax::Value::integer(15));
    EXPECT_EQ(reader.fontDictionary(element("status"), timeout), std::nullopt);
}

TEST_F(LiveAXReaderTest, AnUnboxableRangeCostsNoRequest) {
    host->setRefusesValueBoxing(true);
    const auto body = element("body");
    host->clearRequests();
    EXPECT_EQ(reader.boundsForTextRange({0, 4}, body, timeout), std::nullopt);
    EXPECT_EQ(reader.stringForTextRange({0, 4}, body, timeout), std::nullopt);
    EXPECT_EQ(reader.attributedString({0, 10}, body, timeout), std::nullopt);
    EXPECT_TRUE(host->requests().empty());
}

TEST_F(LiveAXReaderTest, SettabilityIsThePlatformsFlag) {
    const auto body = element("body");
    EXPECT_EQ(reader.isAttributeSettable("AXSelectedText", body, timeout), true);
    EXPECT_EQ(reader.isAttributeSettable("AXRole", body, timeout), false);
    EXPECT_EQ(reader.isAttributeSettable("AXMissing", body, timeout), std::nullopt);
    EXPECT_EQ(reader.isAttributeSettable("AXTitle", element("status"), timeout), std::nullopt);
}

TEST_F(LiveAXReaderTest, IdentityIsTheHashInLowerCaseHexadecimalWithoutAsking) {
    const auto application = ax::Element::application(processIdentifier);
    EXPECT_EQ(reader.stableIdentity(application), "ff");
    const auto first = element("body");
    const auto second = reader.elementAttribute("AXFocusedUIElement", application, timeout);
    ASSERT_TRUE(second);
    host->clearRequests();
    EXPECT_EQ(reader.stableIdentity(first), reader.stableIdentity(*second));
    EXPECT_TRUE(reader.elementsEqual(first, *second));
    EXPECT_FALSE(reader.elementsEqual(first, element("window")));
    EXPECT_NE(reader.stableIdentity(first), reader.stableIdentity(element("window")));
    EXPECT_TRUE(host->requests().empty());
}

TEST_F(LiveAXReaderTest, EveryRequestCarriesItsOwnReadsTimeout) {
    const auto body = element("body");
    static_cast<void>(reader.stringAttribute("AXValue", body, 3.0f));
    static_cast<void>(reader.frame(body, 0.5f));
    static_cast<void>(reader.selectedTextMarkerRangeBounds(body, 0.75f));
    static_cast<void>(reader.boundsForTextRange({0, 4}, body, 1.5f));
    static_cast<void>(reader.childCount(element("toolbar"), 2.0f));
    const std::vector<std::pair<std::string, float>> expected = {
        {"AXValue", 3.0f},
        {"AXPosition", 0.5f},
        {"AXSize", 0.5f},
        {"AXSelectedTextMarkerRange", 0.75f},
        {"AXBoundsForTextMarkerRange", 0.75f},
        {"AXBoundsForRange", 1.5f},
        {"AXChildren", 2.0f},
    };
    std::vector<std::pair<std::string, float>> seen;
    for (const auto& request : host->requests()) {
        seen.emplace_back(request.attribute, request.timeoutSeconds);
    }
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace corvaline
