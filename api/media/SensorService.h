#pragma once
// What the tevix.sensors classes need of the platform's sensor sources,
// which sit above this library (device/): they implement the interface and
// the host installs it at start-up. Without one, no sample ever arrives.

#include <cstdint>
#include <vector>

namespace coreplayer {

class SensorService {
public:
    enum Kind { kAccelerometer = 0, kGeolocation = 1 };
    virtual ~SensorService() = default;
    // The latest sample: the platform timestamp (milliseconds), then the
    // values in the order of the kind's event. False while there is none.
    virtual bool sample(int kind, std::vector<double>& out) = 0;
    virtual bool muted(int kind) = 0;
    // Grows at each mute change the registered objects are told of.
    virtual uint32_t statusSerial(int kind) = 0;
    // An object registers while it has "status" or "update" listeners.
    virtual void setRegistered(int kind, bool on) = 0;
};

void installSensorService(SensorService* service);
SensorService* sensorService();

} // namespace coreplayer
