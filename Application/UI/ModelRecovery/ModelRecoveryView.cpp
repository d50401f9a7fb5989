#include "Application/UI/ModelRecovery/ModelRecoveryView.h"

#include "Application/UI/DownloadProgressText.h"
#include "Platform/Model/ModelCacheConfiguration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvaline {

namespace {

using Reason = ModelRecoveryView::Reason;
using Phase = ModelRecoveryView::Phase;

// A fraction that is not finite would survive clamping; it counts as nothing done.
double finiteFraction(double fraction) { return std::isfinite(fraction) ? fraction : 0; }

std::string titleText(const Reason& reason, const Phase& phase) {
    if (phase.is<Phase::RepairRequired>()) return "Repair Local Model";
    if (phase.is<Phase::Completed>()) return "Model Ready";
    if (phase.is<Phase::Failed>()) return "Download Failed";
    return reason.is<Reason::ModelLoadFailed>() ? "Repairing AI Model" : "Downloading AI Model";
}

std::string detailText(const Reason& reason, const Phase& phase) {
    if (phase.is<Phase::Completed>()) return "The local model has been verified.";
    if (phase.is<Phase::Failed>() && reason.is<Reason::ChosenModelInstall>()) {
        return "Corvaline could not prepare the local model. The embedded trigram model serves suggestions meanwhile.";
    }
    if (phase.is<Phase::Failed>()) return "Corvaline could not prepare the local model.";
    if (!phase.is<Phase::RepairRequired>()) return "Suggestions stay private because the model runs on this Mac.";
    const auto* failed = reason.as<Reason::ModelLoadFailed>();
    if (!failed) return "Corvaline needs the local model before suggestions can run.";
    if (failed->failureDescription && !failed->failureDescription->empty()) {
        return failed->modelName + " did not load: " + *failed->failureDescription;
    }
    return failed->modelName + " is present but did not load. Repair will download a fresh copy.";
}

ViewColor barTint(const Phase& phase) {
    if (phase.is<Phase::Completed>()) return ViewColor::green();
    if (phase.is<Phase::Failed>()) return ViewColor::red();
    return ViewColor::accent();
}

}  // namespace

std::string ModelRecoveryView::progressLabel(const Phase& phase, const DisplayProgress& progress) {
    if (!progress.isFractionDeterminate) return progress.statusText;
    if (phase.is<Phase::Completed>()) return "100%";
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", std::clamp(finiteFraction(progress.fraction) * 100, 0.0, 99.9));
    return text;
}

ModelRecoveryContent ModelRecoveryView::content(const Reason& reason, const Phase& phase, const DisplayProgress& progress,
                                                double modelSizeGigabytes, const std::string& modelName) {
    ModelRecoveryContent content;
    if (phase.is<Phase::Completed>()) {
        content.symbol = "checkmark.circle.fill";
        content.symbolColor = ViewColor::green();
    } else if (phase.is<Phase::RepairRequired>() || phase.is<Phase::Failed>()) {
        content.symbol = "exclamationmark.triangle.fill";
        content.symbolColor = ViewColor::orange();
    } else {
        content.symbol = "arrow.down.circle.fill";
        content.symbolColor = ViewColor::accent();
    }
    content.title = titleText(reason, phase);
    content.detail = detailText(reason, phase);
    content.sizeLine = DownloadProgressText::modelSizeLine(modelSizeGigabytes);
    if (!modelName.empty()) content.modelLine = DownloadProgressText::modelNameLine(modelName);

    const bool downloading = phase.is<Phase::Downloading>();
    if (!phase.is<Phase::RepairRequired>()) {
        content.progressBar = ActiveDownloadProgressBar{.progress = finiteFraction(progress.fraction),
                                                        .isDeterminate = progress.isFractionDeterminate,
                                                        .isActive = downloading,
                                                        .tint = barTint(phase)};
        content.progressRow.push_back({.text = progressLabel(phase, progress)});
        if (downloading) {
            if (progress.isFractionDeterminate) content.progressRow.push_back({.text = progress.statusText, .dotBefore = true});
            if (auto rate = DownloadProgressText::transferRate(progress.bytesPerSecond)) {
                content.progressRow.push_back({.text = *rate, .dotBefore = true});
            }
            if (auto remaining = DownloadProgressText::remainingTime(progress.estimatedRemainingSeconds)) {
                content.progressRow.push_back({.text = *remaining + " remaining", .dotBefore = true});
            }
        } else if (phase.is<Phase::Completed>()) {
            content.progressRow.push_back({.text = "Verified", .color = ViewColor::green(), .dotBefore = true});
        }
    }

    const bool loadFailed = reason.is<Reason::ModelLoadFailed>();
    // Suggestions already run, on the embedded model, while this one installs.
    const bool servesMeanwhile = reason.is<Reason::ChosenModelInstall>();
    if (phase.is<Phase::Idle>()) {
        content.button = ModelRecoveryButton{.title = "Download Model", .symbol = "arrow.down.circle", .isLarge = true, .repairExistingCache = false, .authorizeIdentityAccess = true};
    } else if (phase.is<Phase::RepairRequired>()) {
        content.button = ModelRecoveryButton{.title = "Repair Model", .symbol = "wrench.and.screwdriver", .isLarge = true, .repairExistingCache = true, .authorizeIdentityAccess = false};
    } else if (downloading) {
        content.note = servesMeanwhile ? "The embedded trigram model serves suggestions until this one is ready."
                                       : "Corvaline will start suggestions when the model is ready.";
    } else if (phase.is<Phase::Completed>()) {
        content.note = servesMeanwhile ? "Suggestions come from this model from now on." : "Starting Corvaline...";
    } else if (const auto* failed = phase.as<Phase::Failed>()) {
        content.failureText = failed->message;
        content.button = ModelRecoveryButton{.title = loadFailed ? "Repair Again" : "Retry Download",
                                             .symbol = "arrow.clockwise",
                                             .isLarge = false,
                                             .repairExistingCache = loadFailed,
                                             .authorizeIdentityAccess = true};
    }
    return content;
}

ModelRecoveryContent ModelRecoveryView::content() const {
    const ModelInfo model = ModelCacheConfiguration::primaryModel();
    return content(coordinator->reason().value(), coordinator->phase().value(), coordinator->progress().value(),
                   model.sizeGigabytes, model.name);
}

void ModelRecoveryView::press(const ModelRecoveryButton& button) const {
    coordinator->startDownload(button.repairExistingCache, button.authorizeIdentityAccess);
}

}  // namespace corvaline
