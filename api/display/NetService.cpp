// The one network service of the process: Loader here and the network
// classes above both reach the network library through it.
#include "api/display/NetService.h"

namespace coreplayer {

static NetService* gService = nullptr;

void installNetService(NetService* service) { gService = service; }
NetService* netService() { return gService; }

} // namespace coreplayer
