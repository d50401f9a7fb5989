#pragma once

// Launch at login: whether the application is started when the user logs in.
//
//     std::shared_ptr<LoginItemService> item = AutostartLoginItem::standard();
//     if (item->status() != LoginItemStatus::enabled) item->register_();   // throws LoginItemError
//
// The standard item is an XDG autostart entry, $XDG_CONFIG_HOME/autostart/corvaline.desktop
// (~/.config/autostart/ when the variable is unset or not absolute), written atomically (and
// through a symbolic link); the entry is ours alone and nothing else in the directory is
// touched, but for our own temporaries that a write cut short left behind, removed when the
// item is made. "Requires approval" and
// scripted failures exist only in ScriptedLoginItem, for tests. Main thread.

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvaline {

enum class LoginItemStatus {
    notRegistered,
    enabled,
    // Registered, but waiting for the user to allow it.
    requiresApproval,
    notFound,
};

std::string_view name(LoginItemStatus status);

// Why registering or unregistering failed.
class LoginItemError final : public std::exception {
public:
    explicit LoginItemError(std::string localizedDescription) : description_(std::move(localizedDescription)) {}
    const std::string& localizedDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string description_;
};

class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual LoginItemStatus status() const = 0;
    // Both throw LoginItemError.
    virtual void register_() = 0;
    virtual void unregister() = 0;
};

class AutostartLoginItem final : public LoginItemService {
public:
    static constexpr std::string_view entryFileName = "corvaline.desktop";

    // The entry in the user's autostart directory, starting this process's executable.
    static std::shared_ptr<AutostartLoginItem> standard();
    // $XDG_CONFIG_HOME/autostart, read anew on every call.
    static std::filesystem::path defaultDirectory();

    AutostartLoginItem(std::filesystem::path directory, std::filesystem::path executable);

    const std::filesystem::path& entryPath() const { return entryPath_; }

    // Enabled only while our entry would start this executable: a regular file whose first
    // group is "Desktop Entry", of type Application, neither hidden nor switched off, whose Exec
    // names the executable (or a link to it). Anything else in its place (empty, damaged, cut
    // short, another program, a FIFO) reads notRegistered, and registering replaces it.
    LoginItemStatus status() const override;
    void register_() override;
    void unregister() override;

    // The entry's text; absent for an executable path that cannot be written into one.
    static std::optional<std::string> entryText(const std::filesystem::path& executable);

private:
    std::filesystem::path entryPath_;
    std::filesystem::path executable_;
};

// A login item whose status and failures the test sets.
class ScriptedLoginItem final : public LoginItemService {
public:
    LoginItemStatus currentStatus = LoginItemStatus::notRegistered;
    // When set, the next calls throw LoginItemError with this text and change nothing.
    std::optional<std::string> registerFailure;
    std::optional<std::string> unregisterFailure;
    int registerCount = 0;
    int unregisterCount = 0;

    LoginItemStatus status() const override { return currentStatus; }
    void register_() override;
    void unregister() override;
};

}  // namespace corvaline
