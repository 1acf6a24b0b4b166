// Turns an application descriptor ("application.xml") and its movie into the
// bundle folder the host runs: the descriptor under META-INF/QEL/, the
// settings it implies in Info.plist, and the movie beside them.
#pragma once

#include <string>

#include "platform/host/InfoPlist.h"

namespace qelhost {

inline constexpr const char* kDescriptorPath = "META-INF/QEL/application.xml";
inline constexpr const char* kInfoPlistName = "Info.plist";
inline constexpr const char* kNamespacePrefix = "http://ns.vexli.com/qel/application/";

struct PackResult {
    bool ok = false;
    std::string error;
};

// The Info.plist keys of a descriptor text; false and a message when the text
// is not a descriptor (bad XML, wrong root or namespace, no id or content).
bool infoForDescriptor(const std::string& descriptorXml, InfoPlist& info, std::string& contentPath, std::string& error);

// movieFolder: where the descriptor's content path is resolved (usually the
// descriptor's own folder).
PackResult packBundle(const std::string& descriptorFile, const std::string& movieFolder, const std::string& bundleDir);

// A bare movie packed with default settings into bundleDir. linkMovie: the
// bundle refers to the movie by a symbolic link instead of a copy (for a
// bundle that lives only as long as one run).
PackResult packBareMovie(const std::string& moviePath, const std::string& bundleDir, bool linkMovie = false);

} // namespace qelhost
