#include "device/sensors/PushNotifications.h"

#include <cctype>

namespace qeldevice {

namespace {

// A bound on what a run can queue: the script's lines are few, but a
// generated script should not grow the list without end.
constexpr size_t kMostRecords = 100000;

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

} // namespace

PushNotifications& PushNotifications::instance() {
    static PushNotifications p;
    return p;
}

int32_t PushNotifications::count() { return int32_t(records_.size()); }

bool PushNotifications::record(int32_t index, coreplayer::PushRecord& out) {
    if (index < 0 || size_t(index) >= records_.size()) return false;
    out = records_[size_t(index)];
    return true;
}

std::string PushNotifications::tokenText(const std::string& description) {
    std::string out;
    for (char c : description)
        if (c != '<' && c != '>' && c != ' ') out += char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

void PushNotifications::deliverToken(const std::string& description) {
    if (records_.size() >= kMostRecords) return;
    records_.push_back({coreplayer::PushRecord::kToken, tokenText(description), {}});
}

void PushNotifications::deliverFailure(const std::string& description) {
    if (records_.size() >= kMostRecords) return;
    records_.push_back({coreplayer::PushRecord::kFailure, "Error: " + description, {}});
}

void PushNotifications::deliverNotification(const std::string& fields) {
    if (records_.size() >= kMostRecords) return;
    coreplayer::PushRecord r;
    r.kind = coreplayer::PushRecord::kNotification;
    size_t at = 0;
    while (at <= fields.size()) {
        size_t end = fields.find(';', at);
        if (end == std::string::npos) end = fields.size();
        const std::string pair = fields.substr(at, end - at);
        const size_t eq = pair.find('=');
        const std::string key = trim(eq == std::string::npos ? pair : pair.substr(0, eq));
        if (!key.empty()) r.fields.emplace_back(key, eq == std::string::npos ? std::string() : trim(pair.substr(eq + 1)));
        at = end + 1;
    }
    records_.push_back(std::move(r));
}

void installPushNotifications() { coreplayer::installPushService(&PushNotifications::instance()); }

} // namespace qeldevice
