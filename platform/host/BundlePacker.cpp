/*
 * Checks an application descriptor, derives the Info.plist settings from it and writes descriptor,
 * settings and movie into a bundle folder. Both entry points take the same path: the descriptor
 * text goes through infoForDescriptor, which fills the settings and the content path, and
 * writeBundle then puts the three files in place. A bare movie gets a generated descriptor first,
 * so it is held to the same checks. Failures come back as messages, and a failure while writing
 * can leave a partly filled folder behind.
 */
#include "platform/host/BundlePacker.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host/MiniXml.h"

namespace qelhost {

namespace fs = std::filesystem;

namespace {

// The text of the first child of that name in the parent's own namespace,
// as content reads it through XML.
std::string childText(const XmlElement* e, const char* name) {
    // A null parent gives an empty string, just as a missing child does. Callers can thus pass the
    // result of a lookup straight in, as is done with an absent <initialWindow>.
    const XmlElement* c = e ? e->child(name, e->namespaceUri) : nullptr;
    return c ? c->trimmedText : std::string();
}

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return !in.bad();
}

bool writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// A content path stays inside the bundle: relative, without "..".
bool safeRelativePath(const std::string& p) {
    if (p.empty() || p[0] == '/') return false;
    // Whole path components are compared, so "a..b.swf" is accepted, while "a/../b.swf" is refused
    // although it would resolve to a place inside.
    for (const auto& part : fs::path(p))
        if (part == "..") return false;
    return true;
}

void addString(InfoPlist& info, const char* key, const std::string& value) {
    // An empty or missing element writes no key at all, which lets CTAppDescriptor apply its own
    // default when the setting is read.
    if (!value.empty()) info.set(key, PlistValue::string(value));
}

void addBool(InfoPlist& info, const char* key, const std::string& value) {
    // Only the exact text "true" is true; "TRUE" or "1" is stored as false. Empty text stores
    // nothing, which keeps "not given" distinct, as depthAndStencil needs for its -1.
    if (!value.empty()) info.set(key, PlistValue::boolean(value == "true"));
}

PackResult failure(std::string message) { return {false, std::move(message)}; }

PackResult writeBundle(const InfoPlist& info, const std::string& descriptorText, const std::string& moviePath,
                       const std::string& contentPath, const std::string& bundleDir, bool linkMovie = false) {
    std::error_code ec;
    // Checked before anything is created, so a wrong movie path leaves no bundle folder behind.
    if (!fs::is_regular_file(moviePath, ec)) return failure("movie not found: " + moviePath);
    fs::path bundle(bundleDir);
    fs::create_directories(bundle / "META-INF" / "QEL", ec);
    if (ec) return failure("cannot create bundle folder " + bundleDir + ": " + ec.message());
    if (!writeFile(bundle / kDescriptorPath, descriptorText)) return failure("cannot write " + (bundle / kDescriptorPath).string());
    if (!writeFile(bundle / kInfoPlistName, info.serialize())) return failure("cannot write " + (bundle / kInfoPlistName).string());
    fs::path target = bundle / contentPath;
    fs::create_directories(target.parent_path(), ec);
    // The target may already be the movie itself, for instance when packing in place or through a
    // link left by an earlier run. Stopping here matters because the link branch below removes the
    // target, which could be the only copy.
    if (fs::exists(target, ec) && fs::equivalent(target, moviePath, ec)) return {true, {}};
    if (linkMovie) {
        // A link cannot be created over an existing entry, so the old one goes first. The link
        // holds an absolute path because a relative one would be resolved from the link's own
        // folder, not from the working directory.
        fs::remove(target, ec);
        fs::create_symlink(fs::absolute(moviePath, ec), target, ec);
        // If no link can be made, control falls through to the ordinary copy.
        if (!ec) return {true, {}};
    }
    fs::copy_file(moviePath, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return failure("cannot copy " + moviePath + " into the bundle: " + ec.message());
    return {true, {}};
}

} // namespace

// The checks up to the content path leave info untouched, but a failure in <InfoAdditions> comes
// after many keys have been set. Callers should use info only when the result is true.
bool infoForDescriptor(const std::string& descriptorXml, InfoPlist& info, std::string& contentPath, std::string& error) {
    XmlParseResult xml = parseXml(descriptorXml);
    if (!xml.root) {
        error = "application descriptor is not well-formed XML: " + xml.error;
        return false;
    }
    const XmlElement& app = *xml.root;
    if (app.localName() != "application") {
        error = "application descriptor: the root element must be <application>";
        return false;
    }
    const std::string* ns = app.ownNamespace();
    // The prefix must be followed by something: a namespace that ends right after the slash is
    // refused. The version itself is not checked here; apiVersionForNamespace answers 1 for one it
    // does not know.
    if (!ns || ns->rfind(kNamespacePrefix, 0) != 0 || ns->size() == std::string(kNamespacePrefix).size()) {
        error = std::string("application descriptor: the namespace must be ") + kNamespacePrefix + "<version>";
        return false;
    }
    std::string id = childText(&app, "id");
    if (id.empty()) {
        error = "application descriptor: <id> is missing";
        return false;
    }
    const XmlElement* window = app.child("initialWindow", app.namespaceUri);
    contentPath = childText(window, "content");
    if (contentPath.empty()) {
        error = "application descriptor: <initialWindow><content> is missing";
        return false;
    }
    if (!safeRelativePath(contentPath) && contentPath.rfind("http://", 0) != 0) {
        error = "application descriptor: <content> must be a path inside the bundle: " + contentPath;
        return false;
    }
    info.set("CTNamespaceURI", PlistValue::string(*ns));
    info.set("CFBundleIdentifier", PlistValue::string(id));
    info.set("CTInitialWindowContent", PlistValue::string(contentPath));
    std::string version = childText(&app, "versionNumber");
    // <version> is consulted only if <versionNumber> is missing or empty.
    if (version.empty()) version = childText(&app, "version");
    addString(info, "CFBundleShortVersionString", version);
    addString(info, "CTInitialWindowTitle", childText(window, "title"));
    addString(info, "renderMode", childText(window, "renderMode"));
    addString(info, "CTSoftKeyboardBehavior", childText(window, "softKeyboardBehavior"));
    addString(info, "CTRequestedDisplayResolution", childText(window, "requestedDisplayResolution"));
    addBool(info, "CTAutoOrients", childText(window, "autoOrients"));
    addBool(info, "depthAndStencil", childText(window, "depthAndStencil"));
    // Without <fullScreen> the window keeps its status bar (the key's own
    // default, when it is missing, is a hidden one).
    info.set("UIStatusBarHidden", PlistValue::boolean(childText(window, "fullScreen") == "true"));
    std::string aspect = childText(window, "aspectRatio");
    // Any other aspect ratio writes no key, so CTAppDescriptor then reports no default
    // orientation.
    if (aspect == "landscape") info.set("UIInterfaceOrientation", PlistValue::string("UIInterfaceOrientationLandscapeRight"));
    else if (aspect == "portrait") info.set("UIInterfaceOrientation", PlistValue::string("UIInterfaceOrientationPortrait"));
    if (const XmlElement* ext = app.child("extensions", app.namespaceUri)) {
        std::vector<std::string> ids;
        for (const auto& c : ext->children)
            if (c->localName() == "extensionID" && c->namespaceUri == app.namespaceUri) ids.push_back(c->trimmedText);
        // Stored even when no <extensionID> was found, so that an empty <extensions> reads back as
        // an empty list and not as a missing key.
        info.set("Extensions", PlistValue::array(std::move(ids)));
    }
    // Further Info.plist keys written out as they are, as on the device.
    if (const XmlElement* phone = app.child("iPhone", app.namespaceUri)) {
        std::string additions = childText(phone, "InfoAdditions");
        if (!additions.empty()) {
            std::string perr;
            // The additions are a run of keys and values without an enclosing element, so they are
            // wrapped into a complete plist before the ordinary parser sees them.
            auto extra = InfoPlist::parse("<plist><dict>" + additions + "</dict></plist>", perr);
            if (!extra) {
                error = "application descriptor: <InfoAdditions> is not a list of plist keys: " + perr;
                return false;
            }
            for (const auto& [k, v] : extra->entries()) info.set(k, v);
        }
    }
    return true;
}

PackResult packBundle(const std::string& descriptorFile, const std::string& movieFolder, const std::string& bundleDir) {
    std::string text;
    if (!readFile(descriptorFile, text)) return failure("cannot read application descriptor " + descriptorFile);
    InfoPlist info;
    std::string content, error;
    if (!infoForDescriptor(text, info, content, error)) return failure(descriptorFile + ": " + error);
    if (content.rfind("http://", 0) == 0) return failure(descriptorFile + ": a remote <content> cannot be packed");
    // The content path is used twice: joined to movieFolder it names the file to read, and joined
    // to the bundle folder it names the place to write, so subfolders are kept.
    return writeBundle(info, text, (fs::path(movieFolder) / content).string(), content, bundleDir);
}

PackResult packBareMovie(const std::string& moviePath, const std::string& bundleDir, bool linkMovie) {
    std::string name = fs::path(moviePath).filename().string();
    std::string stem = fs::path(moviePath).stem().string();
    // For "/tmp/game.swf" the filename is "game" and the content is "game.swf". Both are escaped
    // because a file name may hold characters such as & that would break the XML; parsing turns
    // them back before the name is used as a path.
    std::string descriptor = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<application xmlns=\"") +
                             qelhost::kNamespacePrefix + "2.7\">\n  <id>com.vexli.qel.TestApp</id>\n  <versionNumber>1.0</versionNumber>\n"
                             "  <filename>" + xmlEscape(stem) + "</filename>\n  <initialWindow>\n    <content>" + xmlEscape(name) +
                             "</content>\n  </initialWindow>\n</application>\n";
    InfoPlist info;
    std::string content, error;
    if (!infoForDescriptor(descriptor, info, content, error)) return failure(error);
    return writeBundle(info, descriptor, moviePath, content, bundleDir, linkMovie);
}

} // namespace qelhost
