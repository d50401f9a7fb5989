// Which cache policy a reset cancels the model with, over the scripted model.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "AutoComplete/Session/AutocompleteSession.h"
#include "Tests/Application/Runtime/Pipeline/PipelineTestSupport.h"

namespace corvaline::pipeline_testing {
namespace CORVALINE_FILE_LOCAL {

using Policy = AutocompleteCancellationCachePolicy;

class AutocompletePipelineResetDecisionTest : public PipelineTest {
protected:
    bool resetNow(std::optional<std::string> surfaceID, std::optional<Policy> override = std::nullopt) {
        std::shared_ptr<AutocompletePipeline> target = pipeline;
        auto task = Task<bool>::start([target, surfaceID, override]() -> Async<bool> {
            co_return co_await target->reset(
                surfaceID, "testReset", [] { return true; }, override);
        });
        run();
        EXPECT_TRUE(task.isFinished());
        return task.isFinished() && task.result();
    }
};

TEST_F(AutocompletePipelineResetDecisionTest, TheCachePolicyFollowsTheNamedSurfaceAndTheOverride) {
    struct Case {
        const char* what;
        std::optional<std::string> surfaceID;
        std::optional<Policy> override;
        Policy expected;
    };
    const Case cases[] = {
        {"no surface while the first answer is awaited", std::nullopt, std::nullopt, Policy::preserveCache},
        {"the session's own surface", std::string(kSurface), std::nullopt, Policy::preserveCache},
        {"another surface", std::string("mail:compose"), std::nullopt, Policy::invalidateCache},
        {"an invalidating override on the session's surface", std::string(kSurface), Policy::invalidateCache,
         Policy::invalidateCache},
        {"a preserving override on another surface", std::string("mail:compose"), Policy::preserveCache,
         Policy::preserveCache},
    };
    makePipeline();
    uint64_t revision = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        updateNow(readySurface("Hello", revision++));
        ASSERT_TRUE(pipeline->session().state.is<AutocompleteSession::WaitingInitial>());
        const uint64_t requestID = lastRun()->request.id;
        model->cancellations.clear();
        EXPECT_TRUE(resetNow(c.surfaceID, c.override));
        ASSERT_EQ(model->cancellations.size(), 1u);
        EXPECT_EQ(model->cancellations[0], (ScriptedModelExecutor::Cancellation{requestID, c.expected}));
        EXPECT_TRUE(pipeline->session().state.is<AutocompleteSession::State::Idle>());
    }
}

}  // namespace
}  // namespace corvaline::pipeline_testing
