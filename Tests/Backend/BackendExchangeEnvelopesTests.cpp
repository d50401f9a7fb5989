#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Backend/Internal/BackendExchangeEnvelopes.h"

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

using namespace BackendExchangeEnvelopes;
using Install = RegisterEnvelope::Install;

TEST(BackendExchangeEnvelopesTest, BodiesDecodeOnlyInTheEnvelopesShape) {
    struct Case {
        std::string body;
        std::optional<RegisterEnvelope> registration;
        std::optional<CredentialConfirmationEnvelope> confirmation;
    };
    const Install install{.installId = "id", .installToken = "token"};
    const std::vector<Case> cases = {
        {R"({"ok":true,"install":{"installId":"id","installToken":"token"}})",
         RegisterEnvelope{.ok = true, .install = install}, CredentialConfirmationEnvelope{.ok = true}},
        // null stands for absent; members not listed are ignored.
        {R"({"ok":false,"install":null,"error":null,"retryAfter":5})", RegisterEnvelope{.ok = false},
         CredentialConfirmationEnvelope{.ok = false}},
        {R"({"ok":false,"error":""})", RegisterEnvelope{.ok = false, .error = ""},
         CredentialConfirmationEnvelope{.ok = false, .error = ""}},
        // A confirmation has no install: whatever stands there does not matter to it.
        {R"({"ok":true,"install":5})", std::nullopt, CredentialConfirmationEnvelope{.ok = true}},
        {R"({"ok":true,"install":{"installId":"id","installToken":7}})", std::nullopt,
         CredentialConfirmationEnvelope{.ok = true}},
        {R"({"ok":true,"install":{"installId":"id"}})", std::nullopt, CredentialConfirmationEnvelope{.ok = true}},
        {R"({"ok":false,"error":404})", std::nullopt, std::nullopt},
        {R"({"ok":1})", std::nullopt, std::nullopt},
        {R"({"error":"quota"})", std::nullopt, std::nullopt},
        {R"([{"ok":true}])", std::nullopt, std::nullopt},
        {R"({"ok":true)", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(RegisterEnvelope::decode(c.body), c.registration);
        EXPECT_EQ(CredentialConfirmationEnvelope::decode(c.body), c.confirmation);
    }
}

TEST(BackendExchangeEnvelopesTest, RequestsEncodeAsCompactJSONWithTheirFixedMembers) {
    const RegisterRequest registration{.publicKeyX963 = "BPub", .deviceBindingHash = "ab12", .appVersion = "1.2 34"};
    const CredentialConfirmationRequest confirmation{
        .installId = "6F1C2D3E-4B5A-4978-8C9D-0E1F2A3B4C5D", .installToken = "tok\"en", .appVersion = ""};
    EXPECT_EQ(registration.schemaVersion, 1);
    EXPECT_EQ(confirmation.requestedCount, 0);
    EXPECT_EQ(confirmation.schemaVersion, 1);
    EXPECT_EQ(registration.encoded(),
              R"({"appVersion":"1.2 34","deviceBindingHash":"ab12","publicKeyX963":"BPub","schemaVersion":1})");
    EXPECT_EQ(confirmation.encoded(),
              R"({"appVersion":"","installId":"6F1C2D3E-4B5A-4978-8C9D-0E1F2A3B4C5D","installToken":"tok\"en",)"
              R"("requestedCount":0,"schemaVersion":1})");
}

}  // namespace
}  // namespace corvaline
