#include "Accessibility/LiveAXWriter.h"
#include "Accessibility/LiveAccessibilityTrustRequester.h"

#include "Accessibility/AXErrorName.h"
#include "Tests/Accessibility/SimulatedApplicationTest.h"

#include <gtest/gtest.h>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

class LiveAXWriterTest : public testing::SimulatedApplicationTest {
protected:
    LiveAXWriterTest() : SimulatedApplicationTest("notebook-document.json") {}

    LiveAXWriter writer;
};

TEST_F(LiveAXWriterTest, WritesTheSelectedTextOnceWithItsTimeout) {
    const auto result = writer.setSelectedText("Butter", element("body"), 0.4f);
    EXPECT_EQ(result, (AXTextWriteResult{
                          .attempted = true, .succeeded = true, .axErrorCode = 0, .axErrorName = axErrorName(0)}));
    EXPECT_EQ(host->storedAttribute(processIdentifier, "body", "AXSelectedText"),
              ax::Answer::of(ax::Value::string("Butter")));
    const auto requests = host->requests();
    ASSERT_EQ(requests.size(), 1u);  // no read-back
    EXPECT_EQ(requests[0].kind, ax::SimulatedRequestKind::setValue);
    EXPECT_EQ(requests[0].timeoutSeconds, 0.4f);
}

TEST_F(LiveAXWriterTest, AHostThatRefusesGivesItsErrorCode) {
    const auto result = writer.setSelectedText("Butter", element("status"), 0.4f);
    EXPECT_TRUE(result.attempted);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.axErrorCode, ax::attributeUnsupported);
    EXPECT_EQ(result.axErrorName, axErrorName(ax::attributeUnsupported));
    EXPECT_EQ(host->storedAttribute(processIdentifier, "status", "AXSelectedText"), std::nullopt);
}

TEST(AXTextWriteResult, WritesNotSentCarryTheirReason) {
    EXPECT_EQ(AXTextWriteResult::cancelledBeforeAttempt,
              (AXTextWriteResult{.attempted = false, .succeeded = false, .axErrorName = "cancelledBeforeAttempt"}));
    EXPECT_EQ(AXTextWriteResult::notAttempted("selectionChanged"),
              (AXTextWriteResult{.attempted = false, .succeeded = false, .axErrorName = "selectionChanged"}));
    EXPECT_NE(AXTextWriteResult::fromAXError(ax::cannotComplete), AXTextWriteResult::fromAXError(ax::noValue));
}

TEST(LiveAccessibilityTrustRequester, AnswersWithoutEverPrompting) {
    const auto host = ax::SimulatedAccessibilityHost::make();
    const ax::SimulatedAccessibilityHost::Installation installation{host};
    const LiveAccessibilityTrustRequester requester;

    host->setProcessTrusted(false);
    EXPECT_FALSE(requester.isTrusted());
    EXPECT_FALSE(requester.isTrusted());
    host->setProcessTrusted(true);
    EXPECT_TRUE(requester.isTrusted());
    EXPECT_EQ(host->trustChecks(), 3);
    EXPECT_EQ(host->promptsShown(), 0);
}

}  // namespace
}  // namespace corvaline
