#pragma once
// What the script side of Stage3D needs of the host: a GPU context for a
// request. The host knows whether its view draws through a GL device (the
// "direct" render mode) and installs a service that makes one back end per
// context; without a service every request fails.
#include <cstdint>
#include <memory>

namespace coreplayer {

class Context3DCore;

// One context's back end with whatever device it draws through.
class Stage3DContextHost {
public:
    virtual ~Stage3DContextHost() = default;
    virtual Context3DCore& core() = 0;
};

class Stage3DService {
public:
    virtual ~Stage3DService() = default;
    // A live, initialised back end of the profile (0 baseline, 1
    // constrained, 2 extended), or null when none can be made.
    virtual std::unique_ptr<Stage3DContextHost> createContext(int32_t profile) = 0;
};

void installStage3DService(Stage3DService* service);
Stage3DService* stage3DService();

} // namespace coreplayer
