// One run of the host program: finds the bundle (or packs a bare movie),
// sets up the process's settings and logs, launches the application and
// drives its frames from the display clock until the run ends as asked.
#pragma once

#include "platform/host/HostOptions.h"

namespace qelapp {

// The exit status: 0 for a run that ended as asked, 1 for content that could
// not start, else the content's exit code.
int runHost(const qelhost::HostOptions& options);

} // namespace qelapp
