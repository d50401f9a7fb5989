#include "Application/Runtime/State/RunState.h"

#include "Diagnostics/DiagnosticLog.h"

#include <utility>

namespace corvaline {

std::string_view name(RunState::Status status) {
    switch (status) {
        case RunState::Status::ready: return "ready";
        case RunState::Status::paused: return "paused";
        case RunState::Status::disabled: return "disabled";
    }
    return "disabled";
}

std::string_view rawValue(RunState::Status status) {
    switch (status) {
        case RunState::Status::ready: return "Ready";
        case RunState::Status::paused: return "Paused";
        case RunState::Status::disabled: return "Disabled";
    }
    return "Disabled";
}

std::string_view name(RunState::PermissionRequirement requirement) {
    switch (requirement) {
        case RunState::PermissionRequirement::accessibility: return "accessibility";
        case RunState::PermissionRequirement::textFieldAccessRefresh: return "textFieldAccessRefresh";
    }
    return "accessibility";
}

std::string_view name(RunState::ModelRecoveryRequirement) { return "modelDownload"; }

RunState::RunState()
    : status_(Status::disabled, &objectWillChange_),
      permissionRequirement_(std::nullopt, &objectWillChange_),
      modelRecoveryRequirement_(std::nullopt, &objectWillChange_),
      modeLabel_("Starting...", &objectWillChange_) {}

std::string RunState::statusDescription() const {
    switch (status_.value()) {
        case Status::ready: return "Ready for suggestions";
        case Status::paused: return "Paused — Toggle from menu bar to resume";
        case Status::disabled: return modeLabel_.value();
    }
    return modeLabel_.value();
}

std::string_view RunState::statusIcon() const {
    switch (status_.value()) {
        case Status::ready: return "circle.fill";
        case Status::paused: return "pause.circle";
        case Status::disabled: return "circle.slash";
    }
    return "circle.slash";
}

void RunState::apply(Status status, std::optional<PermissionRequirement> permission,
                     std::optional<ModelRecoveryRequirement> modelRecovery, std::string label) {
    CORVALINE_ASSERT_MAIN_THREAD();
    status_.set(status);
    permissionRequirement_.set(permission);
    modelRecoveryRequirement_.set(modelRecovery);
    modeLabel_.set(std::move(label));
}

// The log lines keep the application state's name: the run state is the part of it the runtime sets.
void RunState::setReady() {
    Status old = status_.value();
    apply(Status::ready, std::nullopt, std::nullopt, "Suggestions Ready");
    DiagnosticLog::log([old] { return "[AppState] Transition: " + std::string(rawValue(old)) + " → ready"; });
}

void RunState::setPaused() {
    Status old = status_.value();
    apply(Status::paused, std::nullopt, std::nullopt, "Autocomplete Paused");
    DiagnosticLog::log([old] { return "[AppState] Transition: " + std::string(rawValue(old)) + " → paused"; });
}

void RunState::setDisabled(std::string reason, std::optional<PermissionRequirement> permissionRequirement) {
    Status old = status_.value();
    apply(Status::disabled, permissionRequirement, std::nullopt, reason);
    DiagnosticLog::log([&] {
        return "[AppState] Transition: " + std::string(rawValue(old)) + " → disabled (reason=" + reason +
               ", permissionRequirement=" +
               std::string(permissionRequirement ? name(*permissionRequirement) : "nil") + ")";
    });
}

void RunState::setModelRecovery(std::string reason) {
    Status old = status_.value();
    apply(Status::disabled, std::nullopt, ModelRecoveryRequirement::modelDownload, reason);
    DiagnosticLog::log([&] {
        return "[AppState] Transition: " + std::string(rawValue(old)) + " → disabled (reason=" + reason +
               ", modelRecoveryRequirement=modelDownload)";
    });
}

void RunState::setModelRecoveryRequired(std::string reason) { setModelRecovery(std::move(reason)); }
void RunState::setModelRecoveryInProgress(std::string reason) { setModelRecovery(std::move(reason)); }

}  // namespace corvaline
