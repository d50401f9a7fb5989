#pragma once

// Persistent user defaults: one JSON file per domain.
//
//     std::shared_ptr<UserDefaults> defaults = UserDefaults::standard();
//     defaults->setFlag("Corvaline.productAnalytics.enabled.release", false);
//     std::optional<bool> enabled = defaults->flag("Corvaline.productAnalytics.enabled.release");
//
// A domain lives in "<domain>.json" under $XDG_CONFIG_HOME/corvaline/ (~/.config/corvaline/ when
// the variable is unset or not absolute). The file is read once, when the domain is opened
// (temporaries left by a write that never finished are removed then), and rewritten whole on
// every change: written to a temporary file beside it (mode 0600) and renamed over it, so a
// reader never sees half a file. A domain file that is a symbolic link is written through: the
// link stays and the file it names is replaced. Nothing but a regular file is read, and only
// up to maximumFileBytes. A file that cannot be read whole (it is unreadable, too large, not a
// regular file, does not parse, or holds entries of a shape this code never writes) reads as
// what could be read of it, an empty domain at worst; at the next change it is first kept
// aside as "<domain>.json.unreadable" (".unreadable.1" and so on when that name is taken),
// never overwritten: a change that cannot keep it aside is not written.
//
// A change that cannot be written (a full or read-only disk) stays in memory, and the next
// change writes the whole domain again; writeFailure() says why until a write succeeds, and the
// write-failure observer hears of each run of failures once: as it begins, or as the observer is
// installed when the run began before it.
//
// Typed reads answer only for a value of that type: a text stored under a key reads as
// missing through flag(), integer() and the rest. Thread-safe.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/ThreadSafety.h"

namespace corvaline {

using PreferenceData = std::vector<std::uint8_t>;
using PreferenceValue = std::variant<bool, int64_t, double, std::string, PreferenceData, Date>;

class UserDefaults final {
public:
    // Why the domain's file could not be written.
    struct WriteFailure {
        std::filesystem::path file;
        // The system's reason ("No space left on device"), or ours.
        std::string reason;
        bool operator==(const WriteFailure&) const = default;
    };
    // Runs on the writing thread, outside the domain's lock.
    using WriteFailureObserver = std::function<void(const WriteFailure&)>;

    // The application's own domain.
    static constexpr std::string_view standardDomain = "com.corvaline.app";

    // The preferences every application of the user shares (the system's inline predictions).
    // Ours is a domain file of its own beside the application's: no other program's
    // configuration is read or written.
    static constexpr std::string_view globalDomain = "com.corvaline.global";

    // The application's domain in defaultDirectory(), opened on first use.
    static std::shared_ptr<UserDefaults> standard();
    // A domain file above this is no file this code wrote: it is not read, and kept aside.
    static constexpr std::size_t maximumFileBytes = std::size_t{1} << 20;

    // The global domain in defaultDirectory(), opened on first use.
    static std::shared_ptr<UserDefaults> global();
    // $XDG_CONFIG_HOME/corvaline, read anew on every call.
    static std::filesystem::path defaultDirectory();
    // Opens `domain` in `directory` (created with mode 0700 at the first write). Absent for a
    // domain that is not a plain file name (empty, ".", "..", or holding "/" or a NUL).
    static std::shared_ptr<UserDefaults> open(std::string_view domain, std::filesystem::path directory);

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::filesystem::path& filePath() const { return filePath_; }

    std::optional<PreferenceValue> object(std::string_view key) const;
    std::optional<bool> flag(std::string_view key) const;
    std::optional<int64_t> integer(std::string_view key) const;
    std::optional<double> real(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    std::optional<PreferenceData> data(std::string_view key) const;
    std::optional<Date> date(std::string_view key) const;

    // Stores the value and writes the domain. False when the file could not be written, or
    // would be larger than maximumFileBytes; the value is kept in memory either way.
    bool set(std::string_view key, PreferenceValue value);
    bool setFlag(std::string_view key, bool value);
    bool setInteger(std::string_view key, int64_t value);
    bool setReal(std::string_view key, double value);
    bool setText(std::string_view key, std::string value);
    bool setData(std::string_view key, PreferenceData value);
    bool setDate(std::string_view key, Date value);

    // Removes the key; writes the domain only when the key was there.
    bool removeObject(std::string_view key);

    // Every key of the domain with its value.
    std::map<std::string, PreferenceValue> dictionaryRepresentation() const;

    // Present from a write that failed until one succeeds.
    std::optional<WriteFailure> writeFailure() const;
    // Writes the domain again when the last write failed (as the application ends, say); true
    // when nothing is left unsaved.
    bool synchronize();
    // Told when writes start failing: at the first failure since the domain was opened or since
    // the last write that succeeded, or at once, on this thread, when installed while the last
    // write failed. Replaces the previous observer; nullptr removes it.
    void setWriteFailureObserver(WriteFailureObserver observer);

    // Where the file this domain was opened from went when it could not be read whole; a file
    // that no change has kept aside yet is kept aside now (and the domain written). Absent when
    // the file read whole, or could not be moved.
    std::optional<std::filesystem::path> unreadableFileKeptAside();

private:
    explicit UserDefaults(std::filesystem::path filePath);
    template <class T>
    std::optional<T> typed(std::string_view key) const;
    // The reason when the file was not written.
    std::optional<std::string> writeLocked() const REQUIRES(mutex_);
    // Whether a write succeeded, and the failure to tell the observer, after the lock is
    // released, when writes have just started failing.
    struct WriteReport {
        bool written = true;
        std::shared_ptr<const WriteFailureObserver> observer;
        std::optional<WriteFailure> failure;
    };
    // Writes and notes the outcome.
    WriteReport writeAndNoteLocked() REQUIRES(mutex_);
    // Tells the observer, if due; answers whether the write succeeded.
    static bool tell(const WriteReport& report);

    std::filesystem::path filePath_;
    mutable Mutex mutex_;
    std::map<std::string, PreferenceValue, std::less<>> values_ GUARDED_BY(mutex_);
    // The file on disk holds more than values_: keep it aside before the next write.
    mutable bool keepFileAside_ GUARDED_BY(mutex_) = false;
    mutable std::optional<std::filesystem::path> keptAside_ GUARDED_BY(mutex_);
    std::optional<WriteFailure> writeFailure_ GUARDED_BY(mutex_);
    std::shared_ptr<const WriteFailureObserver> writeFailureObserver_ GUARDED_BY(mutex_);
};

}  // namespace corvaline
