#pragma once
// The player's detector of network changes (an interface coming up or
// going): the network library above the player makes it through the factory
// it installs. Without a factory the player has no detector and content
// hears of no change.
#include <memory>

namespace coreplayer {

class CorePlayer;

class NetworkDetector {
public:
    virtual ~NetworkDetector() = default;
    // Begins watching; the player calls it once, right after making it.
    virtual void start() = 0;
    // Whether the network changed since the last call (the player's thread
    // asks once a frame; it must not block).
    virtual bool takeChange() { return false; }
};

using NetworkDetectorFactory = std::unique_ptr<NetworkDetector> (*)(CorePlayer& player);
void installNetworkDetectorFactory(NetworkDetectorFactory factory);
NetworkDetectorFactory networkDetectorFactory();

} // namespace coreplayer
