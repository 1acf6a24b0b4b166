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
    // The device lists are read afresh.
    virtual void scanHardware() = 0;
};

inline CameraScriptService* cameraScriptService() { return dynamic_cast<CameraScriptService*>(cameraService()); }

} // namespace coreplayer
