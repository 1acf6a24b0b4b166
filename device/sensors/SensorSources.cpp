#include "device/sensors/SensorSources.h"

#include <cmath>

namespace qeldevice {

namespace {

const double kNaN = std::nan("");

std::vector<double> emptySample(size_t n) { return std::vector<double>(n, kNaN); }

} // namespace

SensorSources& SensorSources::instance() {
    static SensorSources sources;
    return sources;
}

void SensorSources::reset() { *this = SensorSources(); }

bool SensorSources::sample(int kind, std::vector<double>& out) {
    const std::vector<double>& s = kind == kAccelerometer ? accel_ : geo_;
    if (s.empty() || std::isnan(s[0])) return false;
    out = s;
    return true;
}

// Without registered objects the mute state follows the authorisation.
bool SensorSources::muted(int kind) {
    if (kind != kGeolocation) return false;
    return registered_[kGeolocation] > 0 ? geoMuted_ : authStatus_ != 3;
}

uint32_t SensorSources::statusSerial(int kind) { return kind == kGeolocation ? serial_[1] : 0; }

void SensorSources::setRegistered(int kind, bool on) {
    if (kind != kAccelerometer && kind != kGeolocation) return;
    int& count = registered_[kind];
    if (on && count == 0 && kind == kGeolocation) geoMuted_ = authStatus_ != 3;
    count = on ? count + 1 : count > 0 ? count - 1 : 0;
    // The accelerometer source goes with its last object, and its sample.
    if (kind == kAccelerometer && count == 0) accel_.clear();
}

void SensorSources::feedAcceleration(double timeMs, double x, double y, double z,
                                     const std::string& stageOrientation) {
    if (registered_[kAccelerometer] == 0) return;
    // The device reports the force on it; content hears the motion.
    x = -x;
    y = -y;
    z = -z;
    double ox = x, oy = y;
    if (stageOrientation == "upsideDown") {
        ox = -x;
        oy = -y;
    } else if (stageOrientation == "rotatedRight") {
        ox = -y;
        oy = x;
    } else if (stageOrientation == "rotatedLeft") {
        ox = y;
        oy = -x;
    }
    accel_ = {timeMs, ox, oy, z};
}

void SensorSources::feedLocation(double timeMs, const double v[6]) {
    if (registered_[kGeolocation] == 0) return;
    if (geo_.empty()) geo_ = emptySample(8);
    geo_[0] = timeMs;
    for (int i = 0; i < 6; ++i) geo_[size_t(i) + 1] = v[i];
    if (geoMuted_) {
        geoMuted_ = false;
        notify();
    }
}

void SensorSources::feedHeading(double timeMs, double heading) {
    if (registered_[kGeolocation] == 0) return;
    if (geo_.empty()) geo_ = emptySample(8);
    geo_[0] = timeMs;
    geo_[7] = heading;
}

void SensorSources::feedLocationFailure(int code) {
    if (registered_[kGeolocation] == 0) return;
    if (code == 1 && !geoMuted_) {
        geoMuted_ = true;
        notify();
    }
    geo_ = emptySample(8);
}

void SensorSources::feedAuthorization(int status) {
    const int previous = authStatus_;
    authStatus_ = status;
    if (registered_[kGeolocation] == 0) return;
    const bool mute = status != 3;
    const bool changed = mute != geoMuted_;
    geoMuted_ = mute;
    if (changed || (previous == 0 && status != 0)) notify();
}

void SensorSources::notify() { ++serial_[1]; }

void installSensorSources() { coreplayer::installSensorService(&SensorSources::instance()); }

} // namespace qeldevice
