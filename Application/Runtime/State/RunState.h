#pragma once

// The run state: whether suggestions are on, paused or off, what a disabled run waits for (an
// access permission, the model) and the label that says so. The input gateway sets it and reads
// it back; the application's state (AppState) is a run state plus what only its windows show.
//
//     auto runState = std::make_shared<RunState>();
//     SubscriptionToken token = runState->status().subscribe([](const RunState::Status& status) { ... });
//     runState->setDisabled("Text Field & Keyboard Access Needed", RunState::PermissionRequirement::accessibility);
//
// It decides nothing: each transition sets several published fields together and logs one line.
// Any transition may follow any other, also the one to the state already held (observers are
// told again); callers that want no repeated notification compare first. Every field announces
// before it is stored (Observable), and objectWillChange() fires before any of them changes.
// Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Core/Observable.h"

namespace corvaline {

class RunState {
public:
    enum class Status { ready,
                        paused,
                        disabled };
    enum class PermissionRequirement { accessibility,
                                       textFieldAccessRefresh };
    enum class ModelRecoveryRequirement { modelDownload };

    RunState();
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;
    virtual ~RunState() = default;

    const ObjectWillChange& objectWillChange() const { return objectWillChange_; }

    const Observable<Status>& status() const { return status_; }
    const Observable<std::optional<PermissionRequirement>>& permissionRequirement() const { return permissionRequirement_; }
    const Observable<std::optional<ModelRecoveryRequirement>>& modelRecoveryRequirement() const {
        return modelRecoveryRequirement_;
    }
    const Observable<std::string>& modeLabel() const { return modeLabel_; }

    // "Ready for suggestions", "Paused — Toggle from menu bar to resume", or the mode label while disabled.
    std::string statusDescription() const;
    // The system symbol of the status.
    std::string_view statusIcon() const;

    void setReady();
    void setPaused();
    void setDisabled(std::string reason, std::optional<PermissionRequirement> permissionRequirement);
    void setModelRecoveryRequired(std::string reason);
    // The same effect as setModelRecoveryRequired; the caller's meaning differs.
    void setModelRecoveryInProgress(std::string reason);

protected:
    // For the fields a derived state publishes under the same will-change.
    ObjectWillChange* willChange() { return &objectWillChange_; }

private:
    void apply(Status status, std::optional<PermissionRequirement> permission,
               std::optional<ModelRecoveryRequirement> modelRecovery, std::string label);
    void setModelRecovery(std::string reason);

    ObjectWillChange objectWillChange_;
    Observable<Status> status_;
    Observable<std::optional<PermissionRequirement>> permissionRequirement_;
    Observable<std::optional<ModelRecoveryRequirement>> modelRecoveryRequirement_;
    Observable<std::string> modeLabel_;
};

// The case names ("ready", "accessibility", "modelDownload").
std::string_view name(RunState::Status status);
std::string_view name(RunState::PermissionRequirement requirement);
std::string_view name(RunState::ModelRecoveryRequirement requirement);
// The status's text value: "Ready", "Paused", "Disabled".
std::string_view rawValue(RunState::Status status);

}  // namespace corvaline
