#pragma once
// The camera service the Camera script class and the legacy Camera share
// is declared beneath both, with the legacy classes.
#include "avm1/CameraService.h"
