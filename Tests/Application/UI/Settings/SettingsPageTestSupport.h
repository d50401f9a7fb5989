#pragma once

// The settings pages over test seams, on virtual time: a fresh AppState, the catalog over an
// empty simulated desktop (no host installed), a recording compose-e-mail service that the
// test can take away, a scripted image file dialog and a scratch directory for screenshots
// and report files.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Application/Services/AppCatalog/AppCompatibilityCatalogService.h"
#include "Application/UI/Settings/ReportIssuePane.h"
#include "Application/UI/State/AppState.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
#include "Platform/Desktop/SimulatedDesktop.h"

#include <QtGui/QImage>

#include <fstream>

namespace corvaline::testing {

class RecordingComposeService final : public ComposeEmailService {
public:
    void compose(const ComposeEmailMessage& message) override { messages.push_back(message); }
    std::vector<ComposeEmailMessage> messages;
};

// Answers every request at once with `next`.
class ScriptedImagePicker final : public ImageFilePicking {
public:
    void chooseImages(Completion completion) override {
        ++requests;
        completion(next);
    }
    std::optional<std::vector<std::filesystem::path>> next;
    int requests = 0;
};

class ScratchDirectory final {
public:
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "settings-page-tests.XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchDirectory() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class SettingsPageTest : public ::testing::Test {
protected:
    SettingsPageTest() { world().reset(); }
    ~SettingsPageTest() override {
        executor.runUntilIdle();
        world().reset();
    }

    static desktop::SimulatedDesktop& world() { return desktop::SimulatedDesktop::shared(); }

    ReportIssuePane::Dependencies formDependencies() {
        return {.composeService =
                    [this]() -> std::unique_ptr<ComposeEmailService> {
                    ++composeCalls;
                    if (!mailClientInstalled) return nullptr;
                    return std::make_unique<Forwarding>(compose);
                },
                .imagePicker = picker,
                .reportDirectoryBase = scratch.path()};
    }
    std::shared_ptr<ReportIssuePane> makeForm() { return ReportIssuePane::make(appState, formDependencies()); }

    // A red PNG in the scratch directory.
    std::filesystem::path png(const std::string& name, int width = 40, int height = 30) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::red);
        std::filesystem::path path = scratch.path() / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    }

    // The first box of a HEIC photo, as far as a reader needs to tell its format; no decoder
    // here reads it.
    std::filesystem::path heic(const std::string& name) {
        const unsigned char start[] = {0x00, 0x00, 0x00, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c',
                                       0x00, 0x00, 0x00, 0x00, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
        std::filesystem::path path = scratch.path() / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(start), sizeof start);
        return path;
    }

    TestExecutor executor;
    ScratchDirectory scratch;
    std::shared_ptr<AppState> appState = std::make_shared<AppState>();
    std::shared_ptr<AppCompatibilityCatalogServing> catalog = std::make_shared<AppCompatibilityCatalogService>();
    std::shared_ptr<RecordingComposeService> compose = std::make_shared<RecordingComposeService>();
    bool mailClientInstalled = true;
    int composeCalls = 0;
    std::shared_ptr<ScriptedImagePicker> picker = std::make_shared<ScriptedImagePicker>();

private:
    // The service handed out per send, recording into the test's one.
    class Forwarding final : public ComposeEmailService {
    public:
        explicit Forwarding(std::shared_ptr<RecordingComposeService> target) : target_(std::move(target)) {}
        void compose(const ComposeEmailMessage& message) override { target_->compose(message); }

    private:
        std::shared_ptr<RecordingComposeService> target_;
    };
};

}  // namespace corvaline::testing
