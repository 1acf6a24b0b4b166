#pragma once
// The camera service the Camera script class and the legacy Camera share
// is declared beneath both, with the legacy classes.
#include "avm1/CameraService.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {

// What the script class asks of the cameras beyond the shared service; the
// installed service offers it too when it can (a dynamic_cast finds it).
class CameraScriptService {
public:
    virtual ~CameraScriptService() = default;
    // getCamera for a caller of this security domain: an instance is only
    // reused for a lookup of the domain that made it.
    virtual int32_t getCameraFor(const void* player, const std::string* name, std::string& defaultCamera,
                                 const std::string& domain) = 0;
    // The privacy answer: capture of this camera is refused (for now).
    virtual bool muted(const void* player, int32_t id) = 0;
    // The privacy answers given since the last call, in order: the id and
    // whether capture is now refused ("Camera.Muted") or allowed.
    virtual void takeAccessChanges(const void* player, std::vector<std::pair<int32_t, bool>>& out) = 0;
    // The device lists are read afresh.
    virtual void scanHardware() = 0;
};

inline CameraScriptService* cameraScriptService() { return dynamic_cast<CameraScriptService*>(cameraService()); }

} // namespace coreplayer
