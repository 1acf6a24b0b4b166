/*
 * Keeps the host's small services as plain data behind short calls. Pasteboards are made on first
 * use in a process-wide map and guard their items with a lock of their own, while the defaults,
 * the log and the alerts take no lock, so callers on several threads must serialize their use.
 * Defaults are read once at construction, changed in memory, and reach the disk through
 * synchronize(). An alert takes its answer from the queue first and from the default once the
 * queue is empty.
 */
#include "platform/host/HostServices.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/host/HostFiles.h"

#include <fcntl.h>
#include <unistd.h>

namespace qelhost {

namespace {
// Guards the map of boards alone; the items in a board are under that board's own lock.
std::mutex gPasteboardsLock;
std::map<std::string, std::unique_ptr<HostPasteboard>>& pasteboards() {
    static std::map<std::string, std::unique_ptr<HostPasteboard>> boards;
    return boards;
}
} // namespace

HostPasteboard& HostPasteboard::named(const std::string& name) {
    std::lock_guard<std::mutex> hold(gPasteboardsLock);
    auto& boards = pasteboards();
    auto it = boards.find(name);
    if (it == boards.end()) {
        it = boards.emplace(name, std::make_unique<HostPasteboard>()).first;
    }
    // Boards are held by pointer and not erased here, so the reference stays good after the lock
    // is released and while other boards are added.
    return *it->second;
}

bool HostPasteboard::exists(const std::string& name) {
    std::lock_guard<std::mutex> hold(gPasteboardsLock);
    return pasteboards().count(name) != 0;
}

void HostPasteboard::setValue(const std::string& type, const std::string& data) {
    std::lock_guard<std::mutex> hold(lock_);
    items_[type] = data;
    // Counts writes, not differences: setting the same data again, or clearing an empty board,
    // also moves the count.
    ++changeCount_;
}

std::optional<std::string> HostPasteboard::value(const std::string& type) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = items_.find(type);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

bool HostPasteboard::contains(const std::string& type) const { return value(type).has_value(); }

void HostPasteboard::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    items_.clear();
    ++changeCount_;
}

std::vector<std::string> HostPasteboard::types() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> out;
    for (const auto& kv : items_) out.push_back(kv.first);
    return out;
}

int64_t HostPasteboard::changeCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return changeCount_;
}

namespace {

// The equals sign is escaped as well as the line breaks, so key a=b with value c is written a\=b=c
// and splits at the second equals sign when read back.
std::string escapeValue(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '=') out += "\\=";
        else out += c;
    }
    return out;
}

std::string unescapeValue(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (s[i] != '\\' || i + 1 >= s.size()) { out += s[i]; continue; }
        char c = s[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// The first "=" that is not escaped.
size_t splitAt(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') ++i;
        else if (line[i] == '=') return i;
    }
    return std::string::npos;
}

} // namespace

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = splitAt(line);
        // A line without a separator is skipped; when a key is repeated, the later line wins.
        if (eq == std::string::npos) continue;
        values_[unescapeValue(line.substr(0, eq))] = unescapeValue(line.substr(eq + 1));
    }
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool UserDefaults::boolValue(const std::string& key, bool fallback) const {
    auto v = string(key);
    if (!v) return fallback;
    return *v == "1" || *v == "true" || *v == "YES" || *v == "yes";
}

int64_t UserDefaults::intValue(const std::string& key, int64_t fallback) const {
    auto v = string(key);
    if (!v || v->empty()) return fallback;
    char* end = nullptr;
    long long n = std::strtoll(v->c_str(), &end, 10);
    // Text after the digits rejects the whole value: 12 gives 12, but 12x gives the fallback.
    return *end ? fallback : n;
}

void UserDefaults::set(const std::string& key, const std::string& value) { values_[key] = value; }
void UserDefaults::remove(const std::string& key) { values_.erase(key); }

bool UserDefaults::synchronize() const {
    if (path_.empty()) return false;
    CTFileManager::ensureParentFolder(path_);
    std::string temp = path_ + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const auto& [k, v] : values_) out << escapeValue(k) << '=' << escapeValue(v) << '\n';
        out.flush();
        // The flush above brings a write error out here, before the rename, so a half-written
        // temporary does not replace the old file.
        if (!out) return false;
    }
    return std::rename(temp.c_str(), path_.c_str()) == 0;
}

HostEventLog::~HostEventLog() {
    if (fd_ >= 0) ::close(fd_);
}

void HostEventLog::open(const std::string& path) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_ = path;
    if (path_.empty()) return;
    // The last run's log is replaced by a new file rather than cut to
    // nothing: a file system that writes delayed data out when a file it
    // holds is truncated (ext4 does) flushed the old log at every start,
    // and a link left at the path is replaced, not followed.
    ::unlink(path_.c_str());
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
}

void HostEventLog::add(const std::string& line) {
    // The line is kept in memory even when no file is open.
    lines_.push_back(line);
    if (fd_ < 0) return;
    // Opening a stream per line cost more than the rest of the host's start.
    std::string out = line + '\n';
    const char* p = out.data();
    size_t left = out.size();
    // One write may take only part of the line, so the rest is offered again; a signal's
    // interruption is retried, and another failure ends the loop.
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= size_t(n);
    }
}

int32_t HostAlerts::show(const AlertRequest& alert) {
    ++shown_;
    int32_t answer = defaultAnswer_;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    // An answer past the last button becomes the last one: with two buttons, 5 turns into 1.
    // Without buttons the answer is 0 and the log line names none.
    if (alert.buttons.empty()) answer = 0;
    else if (answer >= static_cast<int32_t>(alert.buttons.size())) answer = static_cast<int32_t>(alert.buttons.size()) - 1;
    if (log_) {
        std::string line = "alert \"" + alert.title + "\": " + alert.message;
        if (!alert.buttons.empty()) line += " -> " + alert.buttons[static_cast<size_t>(answer)];
        log_(line);
    }
    return answer;
}

} // namespace qelhost
