#include "Diagnostics/DiagnosticLog.h"
#include "Diagnostics/DiagnosticLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvaline {
namespace CORVALINE_FILE_LOCAL {

template <class Message>
concept Loggable = requires(Message message) { DiagnosticLog::log(std::move(message)); };

// Only deferred messages are accepted: a ready string would already have been built.
constexpr auto literalMessage = [] { return "[App] literal"; };
constexpr auto messageWithArgument = [](int) { return std::string(); };
constexpr auto numberMessage = [] { return 42; };

static_assert(!Loggable<std::string>);
static_assert(!Loggable<const char*>);
static_assert(!Loggable<int>);
static_assert(Loggable<std::string (*)()>);
static_assert(Loggable<decltype(literalMessage)>);
static_assert(!Loggable<decltype(messageWithArgument)>);
static_assert(!Loggable<decltype(numberMessage)>);

TEST(DiagnosticLog, neverEvaluatesTheMessage) {
    int evaluations = 0;
    DiagnosticLog::log([&]() -> std::string {
        ++evaluations;
        ADD_FAILURE() << "the log evaluated its message";
        return "[App] orchestrator start";
    });
    DiagnosticLog::log([]() -> std::string { throw std::runtime_error("evaluated"); });

    // A move-only message (it owns what it would format) is accepted without a copy.
    auto owned = std::make_unique<std::string>("draft text");
    DiagnosticLog::log([owned = std::move(owned), &evaluations] {
        ++evaluations;
        return "[Input] " + *owned;
    });

    EXPECT_EQ(evaluations, 0);
}

TEST(DiagnosticLog, aCaptureBuildsAndKeepsTheLinesOnlyWhileItLives) {
    int evaluations = 0;
    {
        DiagnosticLogCapture capture;
        DiagnosticLog::log([&] { ++evaluations; return std::string("[App] one"); });
        DiagnosticLog::log([]() -> std::string { throw std::runtime_error("evaluated"); });
        DiagnosticLog::log([] { return "[App] two"; });
        EXPECT_EQ(capture.lines(), (std::vector<std::string>{"[App] one", "[App] two"}));
        capture.clear();
        EXPECT_TRUE(capture.lines().empty());
    }
    DiagnosticLog::log([&] { ++evaluations; return std::string("[App] after"); });
    EXPECT_EQ(evaluations, 1);

    DiagnosticLogCapture next;
    EXPECT_TRUE(next.lines().empty());
}

}  // namespace
}  // namespace corvaline
