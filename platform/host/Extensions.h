// Native extensions packaged in a bundle: each lives in
// META-INF/QEL/extensions/<id>/ and is described by META-INF/QNE/extension.xml
// there; one platform entry per extension is chosen for this build.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qelhost {

struct CTExtensionPlatform {
    std::string platformName, nativeLibrary, initializerName, finalizerName;
    bool extIsAppDeployed = false;
};

struct CTExtensionDescriptor {
    std::string namespaceURI, extensionId, versionNumber;
    std::vector<CTExtensionPlatform> platformInfoArray;
    // Nothing when the file cannot be read or parsed.
    static std::optional<CTExtensionDescriptor> initWithContentsOfFile(const std::string& path);
    // The same from the descriptor's text.
    static std::optional<CTExtensionDescriptor> parse(const std::string& text);
};

struct ExtensionInfo {
    std::string extensionId, nativeLibName, initializerName, finalizerName, platformName;
    bool isAppDeployed = false;
};

inline constexpr const char* kExtensionPlatformName = "iPhone-ARM";

std::string extensionsFolderPath(const std::string& bundleDir);
// Extensions whose folder or descriptor file is missing are left out.
std::map<std::string, CTExtensionDescriptor> readExtensionDescriptors(const std::string& bundleDir,
                                                                      const std::vector<std::string>& ids);
// The "iPhone-ARM" entry, else the last "default" one; in the order of ids.
std::vector<ExtensionInfo> chooseExtensionPlatforms(const std::string& bundleDir, const std::vector<std::string>& ids);

} // namespace qelhost
