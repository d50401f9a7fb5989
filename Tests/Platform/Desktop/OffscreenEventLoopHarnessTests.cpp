#include "Platform/Desktop/OffscreenEventLoopHarness.h"

#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/Concurrency/TestExecutor.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvaline::desktop {
namespace CORVALINE_FILE_LOCAL {

TEST(OffscreenEventLoopHarnessTest, SettlesWorkThatHopsBetweenTheToolkitAndTheExecutor) {
    TestExecutor executor;
    OffscreenEventLoopHarness harness(executor);
    QObject context;
    std::vector<std::string> steps;
    mainExecutor().post([&] {
        steps.push_back("job");
        QMetaObject::invokeMethod(
            &context, [&] {
                steps.push_back("toolkit event");
                mainExecutor().post([&] { steps.push_back("job again"); });
            },
            Qt::QueuedConnection);
    });
    ASSERT_TRUE(harness.settle());
    EXPECT_EQ(steps, (std::vector<std::string>{"job", "toolkit event", "job again"}));
    EXPECT_TRUE(harness.runUntil([&] { return steps.size() == 3; }));
}

TEST(OffscreenEventLoopHarnessTest, ReportsWorkThatNeverEnds) {
    TestExecutor executor;
    OffscreenEventLoopHarness harness(executor);
    QObject context;
    std::function<void()> again = [&] { QMetaObject::invokeMethod(
                                            &context, [&] { mainExecutor().post(again); }, Qt::QueuedConnection); };
    again();
    EXPECT_FALSE(harness.settle(20));
    again = [] {};
    EXPECT_TRUE(harness.settle());
}

}  // namespace
}  // namespace corvaline::desktop
