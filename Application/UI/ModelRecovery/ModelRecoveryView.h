#pragma once

// The model download window's content, without the toolkit: everything it shows follows from
// the coordinator's reason, phase and progress, and its one button starts, repairs or retries
// the download. The widget (ModelRecoveryViewWidget) lays out and binds what this computes.
//
//     ModelRecoveryView view{coordinator};
//     ModelRecoveryContent shown = view.content();   // icon, texts, bar, progress row, action
//     if (shown.button) view.press(*shown.button);   // startDownload(...) with the button's arguments
//
// Closing the window does not stop a download. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Application/Runtime/ModelRecoveryCoordinator.h"
#include "Application/UI/ActiveDownloadProgressBar.h"
#include "Application/UI/ViewColor.h"

namespace corvaline {

// One piece of the row under the progress bar.
struct ModelRecoveryRowPiece {
    std::string text{};
    ViewColor color = ViewColor::secondary();
    // A 3-point dot before the text.
    bool dotBefore = false;
    bool operator==(const ModelRecoveryRowPiece&) const = default;
};

struct ModelRecoveryButton {
    std::string title{};
    std::string symbol{};
    // The large control size (the failure's retry button is the regular size).
    bool isLarge = true;
    // The arguments of startDownload.
    bool repairExistingCache = false;
    bool authorizeIdentityAccess = false;
    bool operator==(const ModelRecoveryButton&) const = default;
};

struct ModelRecoveryContent {
    std::string symbol{};
    ViewColor symbolColor{};
    std::string title{};
    std::string detail{};
    std::string sizeLine{};
    // Which model it is.
    std::string modelLine{};
    // The progress block; absent while a repair is required.
    std::optional<ActiveDownloadProgressBar> progressBar{};
    // The first piece is the progress label; empty while a repair is required.
    std::vector<ModelRecoveryRowPiece> progressRow{};
    // The action block: a note, or a button with (on failure) the failure's text above it.
    std::optional<std::string> note{};
    std::optional<std::string> failureText{};
    std::optional<ModelRecoveryButton> button{};
    bool operator==(const ModelRecoveryContent&) const = default;
};

struct ModelRecoveryView {
    static constexpr double minimumWidth = 500;
    static constexpr double minimumHeight = 380;
    static constexpr double outerSpacerMinimum = 18;
    static constexpr double blockSpacing = 22;
    static constexpr double contentMaximumWidth = 420;
    static constexpr double horizontalPadding = 34;
    static constexpr double symbolPoints = 58;
    static constexpr double symbolFrame = 68;
    static constexpr double titleSpacing = 8;
    static constexpr double progressSpacing = 9;
    static constexpr double progressBarWidth = 340;
    static constexpr double rowSpacing = 6;
    static constexpr double failureSpacing = 12;
    static constexpr double failureMaximumWidth = 360;
    static constexpr int failureLineLimit = 3;

    std::shared_ptr<ModelRecoveryCoordinator> coordinator;

    // What the window shows now.
    ModelRecoveryContent content() const;
    // The button's action: the coordinator ignores it while a download runs.
    void press(const ModelRecoveryButton& button) const;

    using Reason = ModelRecoveryCoordinator::Reason;
    using Phase = ModelRecoveryCoordinator::Phase;
    using DisplayProgress = ModelRecoveryCoordinator::DisplayProgress;

    static ModelRecoveryContent content(const Reason& reason, const Phase& phase, const DisplayProgress& progress,
                                        double modelSizeGigabytes, const std::string& modelName = {});
    // "100%" once completed, else the percentage done (a fraction that is not finite reads
    // 0%); the status text when the fraction is not known.
    static std::string progressLabel(const Phase& phase, const DisplayProgress& progress);
};

}  // namespace corvaline
