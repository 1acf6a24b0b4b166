#pragma once
// The platform's accelerometer and geolocation sources on this host: the
// input script's sensor lines feed them, the tevix.sensors classes poll them.
// Each keeps only its latest sample. The accelerometer reports motion turned
// with the stage's orientation at the time of the sample and forgets its
// sample when its last object goes; the geolocation source keeps its sample,
// mutes when access is denied and unmutes at the next location.

#include "api/media/SensorService.h"

#include <string>

namespace qeldevice {

class SensorSources : public coreplayer::SensorService {
public:
    static SensorSources& instance();

    bool sample(int kind, std::vector<double>& out) override;
    bool muted(int kind) override;
    uint32_t statusSerial(int kind) override;
    void setRegistered(int kind, bool on) override;
    // Live objects of that kind (a geolocation with a listener keeps an
    // application with the "location" background mode running).
    int registered(int kind) const { return kind == kAccelerometer || kind == kGeolocation ? registered_[kind] : 0; }

    // A raw acceleration in g (the device's axes) at platform time `timeMs`;
    // `stageOrientation` the stage's orientation name.
    void feedAcceleration(double timeMs, double x, double y, double z, const std::string& stageOrientation);
    // latitude, longitude, altitude, horizontal and vertical accuracy, speed.
    void feedLocation(double timeMs, const double values[6]);
    void feedHeading(double timeMs, double heading);
    // A location failure: code 1 is access denied. Any failure clears the sample.
    void feedLocationFailure(int code);
    // The authorisation status: 3 authorised, 0 not determined.
    void feedAuthorization(int status);

    // Back to a fresh process's state (tests).
    void reset();

private:
    void notify();

    int registered_[2] = {0, 0};
    std::vector<double> accel_, geo_;
    bool geoMuted_ = false;
    int authStatus_ = 3;
    uint32_t serial_[2] = {0, 0};
};

void installSensorSources();

} // namespace qeldevice
