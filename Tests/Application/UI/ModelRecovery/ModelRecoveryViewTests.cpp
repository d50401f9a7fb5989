#include "Application/UI/ModelRecovery/ModelRecoveryView.h"
#include "Application/UI/ModelRecovery/ModelRecoveryViewWidget.h"
#include "Tests/Application/UI/ModelRecovery/ModelRecoveryTestSupport.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvaline::testing {
namespace CORVALINE_FILE_LOCAL {

using Reason = ModelRecoveryView::Reason;
using Phase = ModelRecoveryView::Phase;
using DisplayProgress = ModelRecoveryView::DisplayProgress;

const Reason missing = Reason::missingModel();
const Reason loadFailedWithText = Reason::modelLoadFailed("Corvaline Mini", "the header is damaged");
const Reason loadFailedEmpty = Reason::modelLoadFailed("Corvaline Mini", "");
const Reason loadFailedSilent = Reason::modelLoadFailed("Corvaline Mini", std::nullopt);
const Reason installing = Reason::chosenModelInstall("Corvaline Mini");

ModelRecoveryContent shown(const Reason& reason, const Phase& phase, DisplayProgress progress = {}) {
    return ModelRecoveryView::content(reason, phase, progress, 1.2);
}

DisplayProgress determinate(double fraction, std::string status = "Downloading model.bin") {
    DisplayProgress progress;
    progress.statusText = std::move(status);
    progress.fraction = fraction;
    progress.isFractionDeterminate = true;
    return progress;
}

DisplayProgress indeterminate(std::string status, double fraction = 0, std::optional<double> remaining = std::nullopt) {
    DisplayProgress progress;
    progress.statusText = std::move(status);
    progress.fraction = fraction;
    progress.estimatedRemainingSeconds = remaining;
    return progress;
}

std::vector<std::string> texts(const std::vector<ModelRecoveryRowPiece>& pieces) {
    std::vector<std::string> out;
    for (const auto& piece : pieces) out.push_back((piece.dotBefore ? "· " : "") + piece.text);
    return out;
}

TEST(ModelRecoveryViewTest, IconTitleAndDetailFollowThePhaseAndTheReason) {
    struct Case {
        Reason reason;
        Phase phase;
        std::string symbol;
        ViewColor color;
        std::string title;
        std::string detail;
    };
    const std::string privateLine = "Suggestions stay private because the model runs on this Mac.";
    const std::vector<Case> cases = {
        {missing, Phase::idle(), "arrow.down.circle.fill", ViewColor::accent(), "Downloading AI Model", privateLine},
        {missing, Phase::downloading(), "arrow.down.circle.fill", ViewColor::accent(), "Downloading AI Model", privateLine},
        {loadFailedWithText, Phase::idle(), "arrow.down.circle.fill", ViewColor::accent(), "Repairing AI Model", privateLine},
        {loadFailedWithText, Phase::downloading(), "arrow.down.circle.fill", ViewColor::accent(), "Repairing AI Model",
         privateLine},
        {missing, Phase::repairRequired(), "exclamationmark.triangle.fill", ViewColor::orange(), "Repair Local Model",
         "Corvaline needs the local model before suggestions can run."},
        {loadFailedWithText, Phase::repairRequired(), "exclamationmark.triangle.fill", ViewColor::orange(),
         "Repair Local Model", "Corvaline Mini did not load: the header is damaged"},
        {loadFailedEmpty, Phase::repairRequired(), "exclamationmark.triangle.fill", ViewColor::orange(), "Repair Local Model",
         "Corvaline Mini is present but did not load. Repair will download a fresh copy."},
        {loadFailedSilent, Phase::repairRequired(), "exclamationmark.triangle.fill", ViewColor::orange(),
         "Repair Local Model", "Corvaline Mini is present but did not load. Repair will download a fresh copy."},
        {missing, Phase::completed(), "checkmark.circle.fill", ViewColor::green(), "Model Ready",
         "The local model has been verified."},
        {loadFailedWithText, Phase::completed(), "checkmark.circle.fill", ViewColor::green(), "Model Ready",
         "The local model has been verified."},
        {missing, Phase::failed("x"), "exclamationmark.triangle.fill", ViewColor::orange(), "Download Failed",
         "Corvaline could not prepare the local model."},
        {loadFailedWithText, Phase::failed("x"), "exclamationmark.triangle.fill", ViewColor::orange(), "Download Failed",
         "Corvaline could not prepare the local model."},
        // The chosen model installing while the embedded one serves.
        {installing, Phase::downloading(), "arrow.down.circle.fill", ViewColor::accent(), "Downloading AI Model", privateLine},
        {installing, Phase::completed(), "checkmark.circle.fill", ViewColor::green(), "Model Ready",
         "The local model has been verified."},
        {installing, Phase::failed("x"), "exclamationmark.triangle.fill", ViewColor::orange(), "Download Failed",
         "Corvaline could not prepare the local model. The embedded trigram model serves suggestions meanwhile."},
    };
    for (const Case& c : cases) {
        const ModelRecoveryContent content = shown(c.reason, c.phase);
        SCOPED_TRACE(c.title + " / " + c.detail);
        EXPECT_EQ(content.symbol, c.symbol);
        EXPECT_EQ(content.symbolColor, c.color);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.detail, c.detail);
        EXPECT_EQ(content.sizeLine, "AI Model (~1200 MB)");
    }
}

TEST(ModelRecoveryViewTest, TheProgressLabelNeverReadsFullBeforeCompletionAndCountsNonFiniteFractionsAsNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        Phase phase;
        DisplayProgress progress;
        std::string label;
    };
    const std::vector<Case> cases = {
        {Phase::downloading(), determinate(0.42), "42%"},
        {Phase::downloading(), determinate(0.999), "100%"},  // 99.9 without decimals
        {Phase::downloading(), determinate(1.7), "100%"},
        {Phase::downloading(), determinate(-0.3), "0%"},
        {Phase::downloading(), determinate(nan), "0%"},
        {Phase::downloading(), determinate(infinity), "0%"},
        {Phase::downloading(), determinate(-infinity), "0%"},
        {Phase::idle(), determinate(0), "0%"},
        {Phase::failed("x"), determinate(0.5), "50%"},
        {Phase::completed(), determinate(0.2), "100%"},
        {Phase::downloading(), indeterminate("Preparing download"),
         "Preparing download"},
        {Phase::completed(), indeterminate("Verifying", 1),
         "Verifying"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label + " from " + std::to_string(c.progress.fraction));
        const ModelRecoveryContent content = shown(missing, c.phase, c.progress);
        ASSERT_FALSE(content.progressRow.empty());
        EXPECT_EQ(content.progressRow.front().text, c.label);
        ASSERT_TRUE(content.progressBar);
        // The bar draws the same fraction the label reads.
        EXPECT_TRUE(std::isfinite(content.progressBar->progress));
    }
    EXPECT_EQ(shown(missing, Phase::downloading(), determinate(nan)).progressBar->progress, 0);
}

TEST(ModelRecoveryViewTest, TheRowUnderTheBarFollowsThePhase) {
    DisplayProgress full = determinate(0.5, "Downloading model.bin");
    full.bytesPerSecond = 2'450'000;
    full.estimatedRemainingSeconds = 61;
    struct Case {
        const char* name;
        Phase phase;
        DisplayProgress progress;
        std::vector<std::string> row;
    };
    auto withRemaining = [](std::optional<double> seconds) {
        DisplayProgress progress = determinate(0.5, "Downloading");
        progress.estimatedRemainingSeconds = seconds;
        return progress;
    };
    auto withRate = [](std::optional<double> rate) {
        DisplayProgress progress = determinate(0.5, "Downloading");
        progress.bytesPerSecond = rate;
        return progress;
    };
    const std::vector<Case> cases = {
        {"everything known", Phase::downloading(), full, {"50%", "· Downloading model.bin", "· 2.5 MB/s", "· 1m 1s remaining"}},
        {"status only once when the fraction is unknown", Phase::downloading(), indeterminate("Preparing download", 0, 5), {"Preparing download", "· 5s remaining"}},
        {"59.9 seconds", Phase::downloading(), withRemaining(59.9), {"50%", "· Downloading", "· 59s remaining"}},
        {"3725 seconds", Phase::downloading(), withRemaining(3725), {"50%", "· Downloading", "· 1h 2m remaining"}},
        {"a negative time", Phase::downloading(), withRemaining(-1), {"50%", "· Downloading"}},
        {"an infinite time", Phase::downloading(), withRemaining(std::numeric_limits<double>::infinity()), {"50%", "· Downloading"}},
        {"no rate yet", Phase::downloading(), withRate(0), {"50%", "· Downloading"}},
        {"completed", Phase::completed(), full, {"100%", "· Verified"}},
        {"idle", Phase::idle(), full, {"50%"}},
        {"failed", Phase::failed("x"), full, {"50%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(shown(missing, c.phase, c.progress).progressRow), c.row);
    }
    const ModelRecoveryContent completed = shown(missing, Phase::completed(), full);
    EXPECT_EQ(completed.progressRow.back().color, ViewColor::green());

    // A repair to start shows neither the bar nor its row.
    const ModelRecoveryContent repair = shown(loadFailedWithText, Phase::repairRequired(), full);
    EXPECT_FALSE(repair.progressBar);
    EXPECT_TRUE(repair.progressRow.empty());

    // The bar: active only while downloading, tinted by the phase.
    struct Bar {
        Phase phase;
        bool active;
        ViewColor tint;
    };
    for (const Bar& bar : {Bar{Phase::idle(), false, ViewColor::accent()}, Bar{Phase::downloading(), true, ViewColor::accent()},
                           Bar{Phase::completed(), false, ViewColor::green()}, Bar{Phase::failed("x"), false, ViewColor::red()}}) {
        const auto drawn = shown(missing, bar.phase, full).progressBar;
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->isActive, bar.active);
        EXPECT_EQ(drawn->tint, bar.tint);
        EXPECT_EQ(drawn->progress, 0.5);
        EXPECT_TRUE(drawn->isDeterminate);
    }
}

TEST(ModelRecoveryViewTest, TheActionBlockOffersTheButtonThatFitsAndItsArguments) {
    struct Case {
        Reason reason;
        Phase phase;
        std::optional<ModelRecoveryButton> button;
        std::optional<std::string> note;
        std::optional<std::string> failure;
    };
    const std::vector<Case> cases = {
        {missing, Phase::idle(), ModelRecoveryButton{"Download Model", "arrow.down.circle", true, false, true}, {}, {}},
        {loadFailedWithText, Phase::repairRequired(), ModelRecoveryButton{"Repair Model", "wrench.and.screwdriver", true, true, false}, {}, {}},
        {missing, Phase::repairRequired(), ModelRecoveryButton{"Repair Model", "wrench.and.screwdriver", true, true, false}, {}, {}},
        {missing, Phase::downloading(), {}, "Corvaline will start suggestions when the model is ready.", {}},
        {missing, Phase::completed(), {}, "Starting Corvaline...", {}},
        {missing, Phase::failed("Download failed. Please try again."), ModelRecoveryButton{"Retry Download", "arrow.clockwise", false, false, true}, {}, "Download failed. Please try again."},
        {loadFailedSilent, Phase::failed("The model could not be verified."), ModelRecoveryButton{"Repair Again", "arrow.clockwise", false, true, true}, {}, "The model could not be verified."},
        {installing, Phase::downloading(), {}, "The embedded trigram model serves suggestions until this one is ready.", {}},
        {installing, Phase::completed(), {}, "Suggestions come from this model from now on.", {}},
        {installing, Phase::failed("the hub refused it (403)"), ModelRecoveryButton{"Retry Download", "arrow.clockwise", false, false, true}, {}, "the hub refused it (403)"},
    };
    for (const Case& c : cases) {
        const ModelRecoveryContent content = shown(c.reason, c.phase, determinate(0.3));
        SCOPED_TRACE(content.title + (c.button ? " " + c.button->title : ""));
        EXPECT_EQ(content.button, c.button);
        EXPECT_EQ(content.note, c.note);
        EXPECT_EQ(content.failureText, c.failure);
    }
}

class ModelRecoveryViewWidgetTest : public ModelRecoveryWindowTest {};

TEST_F(ModelRecoveryViewWidgetTest, TheButtonsStartTheCoordinatorWithTheirArgumentsAndTheWidgetFollowsIt) {
    ModelRecoveryViewWidget widget(ModelRecoveryView{coordinator});
    widget.show();
    settle();
    EXPECT_EQ(widget.minimumSize(), QSize(500, 380));
    ASSERT_NE(widget.actionButton(), nullptr);
    EXPECT_TRUE(widget.actionButton()->text().endsWith("Download Model"));

    downloads->holdRuns = true;
    widget.actionButton()->click();
    settle();
    EXPECT_EQ(events, (Events{"authorize", "download"}));
    EXPECT_EQ(widget.shown().title, "Downloading AI Model");
    EXPECT_EQ(widget.actionButton(), nullptr);
    EXPECT_EQ(widget.findChild<QLabel*>("modelRecoveryNote")->text(),
              "Corvaline will start suggestions when the model is ready.");

    ModelDownloadManager::DownloadProgress report;
    report.statusText = "Downloading model.bin";
    report.fraction = 0.25;
    report.isFractionDeterminate = true;
    downloads->report(ModelDownloadManager::DownloadState::progress(report));
    settle();
    EXPECT_EQ(widget.findChild<QLabel*>("progressLabel")->text(), "25%");

    downloads->runs.releaseOne();
    settle();
    EXPECT_EQ(widget.shown().title, "Model Ready");
    EXPECT_EQ(widget.findChild<QLabel*>("progressLabel")->text(), "100%");

    // A model that failed to load is repaired at once; the failure's retry repairs again,
    // this time asking for identity access.
    events.clear();
    downloads->holdRuns = false;
    downloads->runError = ModelDownloadError::failed("Corvaline Mini", "checksum mismatch");
    coordinator->prepareForModelLoadFailure("Corvaline Mini", std::nullopt, [] {});
    settle();
    EXPECT_EQ(events, (Events{"repair"}));
    EXPECT_EQ(widget.shown().title, "Download Failed");
    ASSERT_NE(widget.actionButton(), nullptr);
    EXPECT_TRUE(widget.actionButton()->text().endsWith("Repair Again"));
    events.clear();
    downloads->runError.reset();
    widget.actionButton()->click();
    settle();
    EXPECT_EQ(events, (Events{"authorize", "repair"}));
    EXPECT_EQ(widget.shown().title, "Model Ready");
}

// A reason of two lines is drawn whole: the label is as wide as its lines were measured and as
// tall as they wrap there.
TEST_F(ModelRecoveryViewWidgetTest, AFailureOfTwoLinesIsDrawnWhole) {
    downloads->runError = ModelDownloadError::failed(
        "a", "The download file could not be written: Could not resolve host: models.example.invalid");
    coordinator->prepareForMissingModel([] {});
    executor.runUntilIdle();
    ModelRecoveryViewWidget widget(ModelRecoveryView{coordinator});
    widget.show();
    settle();
    const QLabel* failure = widget.findChild<QLabel*>("modelRecoveryFailure");
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->text().toStdString(), coordinator->phase().value().as<ModelRecoveryCoordinator::Phase::Failed>()->message);
    EXPECT_GE(failure->height(), failure->heightForWidth(failure->width()));
    EXPECT_GE(failure->height(), 2 * failure->fontMetrics().lineSpacing());
}

TEST_F(ModelRecoveryViewWidgetTest, AFailureLongerThanThreeLinesIsCutToThree) {
    std::string longMessage;
    for (int word = 0; word < 120; ++word) longMessage += "unreachable ";
    downloads->runError = ModelDownloadError::failed("Corvaline Mini", "Checksum mismatch");
    coordinator->prepareForMissingModel([] {});
    executor.runUntilIdle();
    ModelRecoveryViewWidget widget(ModelRecoveryView{coordinator});
    widget.show();
    settle();
    const auto failureText = [&widget] {
        const QLabel* failure = widget.findChild<QLabel*>("modelRecoveryFailure");
        return failure ? failure->text() : QString();
    };
    EXPECT_TRUE(failureText().contains("Checksum mismatch")) << failureText().toStdString();
    EXPECT_FALSE(failureText().endsWith(QChar(0x2026)));

    downloads->runError = ModelDownloadError::failed("Corvaline Mini", longMessage);
    coordinator->startDownload(false, true);
    settle();
    const QLabel* cut = widget.findChild<QLabel*>("modelRecoveryFailure");
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(cut->text().endsWith(QChar(0x2026))) << cut->text().toStdString();
    EXPECT_LT(cut->text().size(), qsizetype(longMessage.size()));
    EXPECT_LE(cut->heightForWidth(int(ModelRecoveryView::failureMaximumWidth)), 3 * cut->fontMetrics().lineSpacing() + 4);
}

}  // namespace
}  // namespace corvaline::testing
