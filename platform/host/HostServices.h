// Small stand-ins for the device's services: the pasteboard (in memory),
// the user defaults (a file), alerts (logged and answered by a setting or by
// queued answers) and the host's own event log.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qelhost {

// Named pasteboards holding typed items; "general" is the system one.
class HostPasteboard {
public:
    static HostPasteboard& named(const std::string& name);
    static bool exists(const std::string& name);
    static HostPasteboard& general() { return named("general"); }

    void setValue(const std::string& type, const std::string& data);
    std::optional<std::string> value(const std::string& type) const;
    bool contains(const std::string& type) const;
    void clear();
    std::vector<std::string> types() const;
    int64_t changeCount() const;

private:
    mutable std::mutex lock_;
    std::map<std::string, std::string> items_;
    int64_t changeCount_ = 0;
};

// String settings kept in one file of "key=value" lines (values escaped).
class UserDefaults {
public:
    explicit UserDefaults(std::string path = std::string());
    std::optional<std::string> string(const std::string& key) const;
    bool boolValue(const std::string& key, bool fallback = false) const;
    int64_t intValue(const std::string& key, int64_t fallback = 0) const;
    void set(const std::string& key, const std::string& value);
    void remove(const std::string& key);
    // Writes the file (through a temporary and a rename, so a crash keeps the old one).
    bool synchronize() const;

private:
    std::string path_;
    std::map<std::string, std::string> values_;
};

// Writes one line per host event to a file and keeps them for the run.
class HostEventLog {
public:
    HostEventLog() = default;
    HostEventLog(const HostEventLog&) = delete;
    HostEventLog& operator=(const HostEventLog&) = delete;
    ~HostEventLog();
    // Empties the file and keeps it open; each line is written through at
    // once (one write, appended), so the file is whole at any moment.
    void open(const std::string& path);
    void add(const std::string& line);
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::string path_;
    int fd_ = -1;
    std::vector<std::string> lines_;
};

// An alert: logged, then answered by the next queued answer or the default
// button setting.
struct AlertRequest {
    std::string title, message;
    std::vector<std::string> buttons;
};

class HostAlerts {
public:
    using Logger = std::function<void(const std::string&)>;
    void setLogger(Logger log) { log_ = std::move(log); }
    void setDefaultAnswer(int32_t button) { defaultAnswer_ = button; }
    void queueAnswer(int32_t button) { answers_.push_back(button); }
    // The index of the button that answers (clamped into the buttons given).
    int32_t show(const AlertRequest& alert);
    int32_t shown() const { return shown_; }

private:
    Logger log_;
    int32_t defaultAnswer_ = 0;
    std::deque<int32_t> answers_;
    int32_t shown_ = 0;
};

} // namespace qelhost
