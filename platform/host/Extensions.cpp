/*
 * Turns the extension ids of a bundle into the one platform entry of each that the host will use.
 * An id leads to its folder and descriptor file, the file's XML is read into a descriptor with a
 * list of platform entries, and one entry is picked from that list by platform name. An id that
 * fails at one of these steps is left out of the result without a message, so callers compare ids
 * if they need to know which are absent.
 */
#include "platform/host/Extensions.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host/MiniXml.h"

namespace qelhost {

namespace fs = std::filesystem;

namespace {

// Gives empty text for a null element, so callers can pass the result of child() without testing
// it. Only the ends are trimmed: in "  lib.a\n" the text runs from 2 to 6, so 5 characters are
// kept.
std::string trimmedText(const XmlElement* e) {
    if (!e) return std::string();
    const std::string& s = e->text;
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// An extension id names one folder: no separators, no "..".
bool safeId(const std::string& id) {
    // An empty id would make the path name the extensions folder itself. Without a '/' only the
    // whole names "." and ".." lead elsewhere, so an id such as "a..b" is accepted.
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos;
}

} // namespace

std::optional<CTExtensionDescriptor> CTExtensionDescriptor::initWithContentsOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

std::optional<CTExtensionDescriptor> CTExtensionDescriptor::parse(const std::string& text) {
    XmlParseResult xml = parseXml(text);
    // The root's name is the only thing required; other elements may be missing and then leave
    // their fields empty.
    if (!xml.root || xml.root->localName() != "extension") return std::nullopt;
    CTExtensionDescriptor d;
    if (const std::string* ns = xml.root->ownNamespace()) d.namespaceURI = *ns;
    d.extensionId = trimmedText(xml.root->child("id"));
    d.versionNumber = trimmedText(xml.root->child("versionNumber"));
    if (const XmlElement* platforms = xml.root->child("platforms")) {
        for (const auto& p : platforms->children) {
            if (p->localName() != "platform") continue;
            CTExtensionPlatform info;
            if (const std::string* name = p->attribute("name")) info.platformName = *name;
            for (const auto& deployment : p->children) {
                std::string kind = deployment->localName();
                if (kind != "applicationDeployment" && kind != "deviceDeployment") continue;
                // The fields belong to the platform, not to the deployment, so with several
                // deployment elements the last one sets all four.
                info.extIsAppDeployed = kind == "applicationDeployment";
                info.nativeLibrary = trimmedText(deployment->child("nativeLibrary"));
                info.initializerName = trimmedText(deployment->child("initializer"));
                info.finalizerName = trimmedText(deployment->child("finalizer"));
            }
            // A platform without a deployment element is kept too, with empty library and function
            // names.
            d.platformInfoArray.push_back(std::move(info));
        }
    }
    return d;
}

std::string extensionsFolderPath(const std::string& bundleDir) { return bundleDir + "/META-INF/QEL/extensions"; }

std::map<std::string, CTExtensionDescriptor> readExtensionDescriptors(const std::string& bundleDir,
                                                                      const std::vector<std::string>& ids) {
    std::map<std::string, CTExtensionDescriptor> out;
    std::error_code ec;
    for (const std::string& id : ids) {
        if (!safeId(id)) continue;
        std::string folder = extensionsFolderPath(bundleDir) + "/" + id;
        std::string file = folder + "/META-INF/QNE/extension.xml";
        // The error_code overloads keep a failing file system query from throwing; it counts as a
        // missing folder or file.
        if (!fs::is_directory(folder, ec) || !fs::is_regular_file(file, ec)) continue;
        // The key is the id that was asked for, not the one written in the descriptor; emplace
        // keeps the first entry when an id is repeated.
        if (auto d = CTExtensionDescriptor::initWithContentsOfFile(file)) out.emplace(id, std::move(*d));
    }
    return out;
}

std::vector<ExtensionInfo> chooseExtensionPlatforms(const std::string& bundleDir, const std::vector<std::string>& ids) {
    std::map<std::string, CTExtensionDescriptor> descriptors = readExtensionDescriptors(bundleDir, ids);
    std::vector<ExtensionInfo> out;
    for (const std::string& id : ids) {
        auto it = descriptors.find(id);
        if (it == descriptors.end()) continue;
        const CTExtensionPlatform* chosen = nullptr;
        // With the entries default A, default B, iPhone-ARM C, the loop moves from A to B and
        // stops at C; without C it ends on B.
        for (const CTExtensionPlatform& p : it->second.platformInfoArray) {
            if (p.platformName == kExtensionPlatformName) {
                chosen = &p;
                break;
            }
            if (p.platformName == "default") chosen = &p;
        }
        if (!chosen) continue;
        // The strings are copied here because chosen points into descriptors, which ends with this
        // call.
        out.push_back({id, chosen->nativeLibrary, chosen->initializerName, chosen->finalizerName, chosen->platformName,
                       chosen->extIsAppDeployed});
    }
    return out;
}

} // namespace qelhost
