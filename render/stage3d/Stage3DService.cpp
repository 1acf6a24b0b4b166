/*
 * Holds the process's one service pointer, null until installed and never deleted here.
 */
#include "render/stage3d/Stage3DService.h"

namespace coreplayer {

namespace {
Stage3DService* g_service = nullptr;
}

void installStage3DService(Stage3DService* service) { g_service = service; }
Stage3DService* stage3DService() { return g_service; }

} // namespace coreplayer
