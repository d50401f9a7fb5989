#include "Tests/Acceptance/AcceptanceDeskParts.h"

#include "Application/Runtime/Pipeline/Engine/LocalAutocompleteModelExecutor.h"
#include "Application/Runtime/Startup/ApplicationModelEngine.h"
#include "Application/Services/Productivity/AcceptedSuggestionUsageRecorder.h"
#include "Application/Services/Settings/AppSettings.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Model/InferenceEngine.h"
#include "Platform/Model/ModelDownloadManager.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Tests/Main/Settle.h"
#include "Tests/Main/SharedSuccessorIndex.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace corvaline::acceptance::desk {

namespace {

// The XDG tree of the whole test process. The shared settings and defaults open it on first
// use, which is after it is made. Removed when the process ends.
struct TemporaryHome {
    std::filesystem::path path;
    ~TemporaryHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

void prepareHome(TestExecutor& executor) {
    static const bool prepared = [&executor] {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvaline-acceptance-XXXXXX").string();
        static TemporaryHome temporary{.path = mkdtemp(pattern.data())};
        const std::filesystem::path& home = temporary.path;
        for (const auto& [variable, directory] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                                                  std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_STATE_HOME", "state"}}) {
            std::filesystem::create_directories(home / directory);
            setenv(variable, (home / directory).c_str(), 1);
        }
        UserDefaults::standard()->setFlag(AppSettings::hasCompletedOnboardingKey, true);
        // The scenes are written for the embedded model, and the suite never reaches the hub.
        std::filesystem::create_directories(home / "config" / "corvaline");
        std::ofstream(home / "config" / "corvaline" / "model.json") << R"({"embedded": true})";
        auto manager = std::make_shared<ModelDownloadManager>();
        auto task = Task<bool>::start([manager]() -> Async<bool> {
            co_await manager->downloadModels();
            co_return manager->areModelsDownloaded();
        });
        if (!testing::drive(executor, task) || !task.result()) throw std::runtime_error("the model release did not install");
        testing::shareSuccessorIndex(ModelCacheConfiguration::standard());
        return true;
    }();
    (void)prepared;
}

std::shared_ptr<InferenceEngine> installEngine(std::shared_ptr<InferenceBackend> backend) {
    auto previous = InferenceEngine::replaceSharedForTesting(InferenceEngine::make(std::move(backend)));
    ApplicationModelEngine::resetSelectionForTesting();
    return previous;
}

void restoreEngine(std::shared_ptr<InferenceEngine> previous) {
    LocalAutocompleteModelExecutor::resetIdlePreparationForTesting();
    InferenceEngine::replaceSharedForTesting(std::move(previous));
    ApplicationModelEngine::resetSelectionForTesting();
}

void detachUsageRecorder() { AcceptedSuggestionUsageRecorder::shared()->attach({}); }

}  // namespace corvaline::acceptance::desk
