#include "platform/qel/app/QELRuntime.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "api/media/AppExtensions.h"
#include "api/media/AppPlatformFile.h"
#include "platform/host/AppDescriptor.h"
#include "platform/host/Extensions.h"
#include "platform/host/LogOutput.h"
#include "player/movie/MovieDecompressor.h"
#include "platform/qel/app/CTPlayer.h"

namespace qelapp {

namespace {

// A path in the form a File keeps it: absolute (a relative one is taken
// from the working folder), the empty and "." parts dropped and each ".."
// taking the part before it away (none above the root), joined by single
// slashes without one at the end. The start hands its paths to script File
// objects in this form, so that they need not be parsed there again.
std::string plainPath(const std::string& path) {
    std::string whole = path;
    if (whole.empty() || whole[0] != '/') {
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        whole = (ec ? std::string() : cwd.string()) + "/" + whole;
    }
    std::string out;
    for (const std::string& part : coreplayer::plainPathParts(whole)) out += "/" + part;
    return out.empty() ? "/" : out;
}

// "app:/a/b" names the file a/b of the application's folder; "." and ".."
// components and percent escapes are not followed here (such a URL is not
// read, and the version falls back to the highest one accepted).
std::optional<std::string> appUrlPath(const std::string& url) {
    if (url.compare(0, 4, "app:") != 0) return std::nullopt;
    std::string rest = url.substr(4);
    size_t start = rest.find_first_not_of('/');
    if (start == std::string::npos) return std::nullopt;
    rest = rest.substr(start);
    size_t end = rest.find_first_of("?#");
    if (end != std::string::npos) rest.resize(end);
    if (rest.find('%') != std::string::npos) return std::nullopt;
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t slash = rest.find('/', pos);
        std::string part = rest.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (part == "." || part == "..") return std::nullopt;
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    const std::string& root = coreplayer::AppStorage::shared().resourceDir;
    if (root.empty()) return std::nullopt;
    return root + "/" + rest;
}

// A whole file through the script side's file manager; false when it
// cannot be read or is larger than `limit`.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit) {
    coreplayer::PlatformFile files;
    std::unique_ptr<coreplayer::PlatformFileHandle> file = files.openFile(path, coreplayer::kOpenRead);
    if (!file || file->size() > limit) return false;
    out.resize(size_t(file->size()));
    size_t total = 0;
    uint32_t got = 0;
    while (total < out.size() && file->read(out.data() + total, uint32_t(std::min<size_t>(out.size() - total, 1 << 20)), got) &&
           got > 0)
        total += got;
    return total == out.size();
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A library movie's body: the file whole when plain, inflated when packed.
constexpr uint32_t kLibraryMovieLimit = 64u << 20;
// Larger descriptors are left to the script's own read.
constexpr uint32_t kDescriptorLimit = 16u << 20;

} // namespace

bool libraryScriptBlocks(const std::vector<uint8_t>& file, std::vector<LibraryScriptBlock>& blocks, std::string& why) {
    blocks.clear();
    if (file.size() < 8 || file[1] != 'W' || file[2] != 'S' || (file[0] != 'F' && file[0] != 'C' && file[0] != 'Z')) {
        why = "not a movie";
        return false;
    }
    const uint32_t length = le32(file.data() + 4);
    if (length < 8 + 5 || length > kLibraryMovieLimit) {
        why = "a movie length of " + std::to_string(length) + " bytes";
        return false;
    }
    std::vector<uint8_t> body(length - 8);
    if (file[0] == 'F') {
        if (file.size() < length) {
            why = "the movie is cut short";
            return false;
        }
        std::copy(file.begin() + 8, file.begin() + length, body.begin());
    } else {
        uint32_t produced = 0;
        bool ok;
        if (file[0] == 'C') {
            coreplayer::MovieDecompressor d(coreplayer::MovieDecompressor::kZlib);
            ok = d.inflateStep(file.data() + 8, uint32_t(file.size() - 8), body.data(), uint32_t(body.size()), &produced);
        } else {
            coreplayer::MovieDecompressor d(coreplayer::MovieDecompressor::kLzma);
            uint32_t taken = file.size() > 12 ? d.collectLzmaHeader(file.data() + 12, uint32_t(file.size() - 12)) : 0;
            ok = d.lzmaHeaderComplete() &&
                 d.lzmaStep(file.data() + 12 + taken, uint32_t(file.size() - 12 - taken), body.data(), uint32_t(body.size()),
                            &produced);
        }
        if (!ok || produced != body.size()) {
            why = "the movie's compressed body is damaged or cut short";
            return false;
        }
    }
    // The frame rectangle, rate and count, then the tags.
    size_t at = ((5 + 4 * size_t(body[0] >> 3)) + 7) / 8 + 4;
    while (at + 2 <= body.size()) {
        uint32_t codeAndLength = uint32_t(body[at]) | uint32_t(body[at + 1]) << 8;
        at += 2;
        uint32_t code = codeAndLength >> 6, tagLength = codeAndLength & 0x3f;
        if (tagLength == 0x3f) {
            if (at + 4 > body.size()) break;
            tagLength = le32(body.data() + at);
            at += 4;
        }
        if (tagLength > body.size() - at) {
            why = "a tag runs past the movie's end";
            return false;
        }
        const uint8_t* tag = body.data() + at;
        if (code == 0) return true;
        if (code == 72) {
            blocks.push_back({std::vector<uint8_t>(tag, tag + tagLength), 0, std::string()});
        } else if (code == 82 && tagLength >= 4) {
            const uint8_t* name = tag + 4;
            const uint8_t* end = tag + tagLength;
            const uint8_t* nul = std::find(name, end, uint8_t(0));
            if (nul == end) {
                why = "a script block without its name's end";
                return false;
            }
            blocks.push_back({std::vector<uint8_t>(nul + 1, end), le32(tag), std::string(name, nul)});
        }
        at += tagLength;
    }
    return true;
}

QELRuntime& QELRuntime::instance() {
    static QELRuntime runtime;
    return runtime;
}

void QELRuntime::start(CTPlayer& player, const std::string& applicationDirectory) {
    reset();
    player_ = &player;
    applicationDirectory_ = applicationDirectory;
}

void QELRuntime::reset() { *this = QELRuntime(); }

bool QELRuntime::initApplicationInfo(const std::string& descriptorPath, const std::string& contentDirectory,
                                     std::string& error) {
    if (!player_) {
        error = "the runtime has not started";
        return false;
    }
    // Each path with its last part (a File's name).
    std::string descriptor = plainPath(descriptorPath);
    std::string content = contentDirectory.empty() ? contentDirectory : plainPath(contentDirectory);
    auto lastPart = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    // The descriptor's bytes are read here, as the script's FileStream would
    // read them; when that fails the script reads the file itself and
    // reports why it cannot.
    std::vector<uint8_t> bytes;
    const bool read = readWholeFile(descriptor, bytes, kDescriptorLimit);
    std::optional<std::string> answer = player_->startApplication(
        {descriptor, lastPart(descriptor), content, content.empty() ? content : lastPart(content)},
        read ? &bytes : nullptr);
    if (!answer) {
        error = "the descriptor could not be read";
        return false;
    }
    if (answer->rfind("id:", 0) != 0) {
        error = answer->rfind("error:", 0) == 0 ? answer->substr(6) : *answer;
        return false;
    }
    // The id element's text as it stands, without the white space at either
    // end (as NativeApplication.applicationID gives it).
    std::string id = answer->substr(3);
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t first = 0, last = id.size();
    while (first < last && blank(id[first])) ++first;
    while (last > first && blank(id[last - 1])) --last;
    applicationId_ = id.substr(first, last - first);
    return true;
}

bool QELRuntime::createInitialWindow(const std::string& title) {
    return player_ && player_->callGlueText("createInitialWindow", {title}).has_value();
}

bool QELRuntime::readAppSwfVersion(const std::string& url, int32_t& version) const {
    std::optional<std::string> path = appUrlPath(url);
    if (!path) return false;
    coreplayer::PlatformFile files;
    std::unique_ptr<coreplayer::PlatformFileHandle> file = files.openFile(*path, coreplayer::kOpenRead);
    if (!file) return false;
    unsigned char head[4];
    uint32_t got = 0, total = 0;
    while (total < 4 && file->read(head + total, 4 - total, got) && got > 0) total += got;
    if (total != 4) return false;
    if (head[1] != 'W' || head[2] != 'S' || (head[0] != 'F' && head[0] != 'C' && head[0] != 'Z')) return false;
    if (head[3] == 0) return false;
    version = head[3];
    return true;
}

bool QELRuntime::applyRootSwfVersion(const std::string& url, int32_t namespaceApiVersion) {
    int32_t v = maxSwfVersion_;
    if (!readAppSwfVersion(url, v)) v = maxSwfVersion_;
    rootSwfVersion_ = v;
    if (v > maxSwfVersion_) {
        if (!allowNewerSwf_) return false;
        v = maxSwfVersion_;
    }
    int32_t api = std::min(qelhost::apiVersionForSwfVersion(v), namespaceApiVersion);
    if (player_) player_->lowerApiVersion(api);
    return true;
}

namespace {

// "file://" and the path, each byte outside the unreserved ones escaped.
std::string fileUrl(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') out += char(c);
        else out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

} // namespace

std::vector<std::string> QELRuntime::loadExtensions(const std::string& bundleDir, const std::vector<std::string>& ids,
                                                    bool hideSymbols) {
    std::vector<std::string> loaded;
    for (const qelhost::ExtensionInfo& e : qelhost::chooseExtensionPlatforms(bundleDir, ids)) {
        const std::string folder = qelhost::extensionsFolderPath(bundleDir) + "/" + e.extensionId;
        const std::string movie = folder + "/META-INF/QNE/" + e.platformName + "/library.swf";
        std::vector<uint8_t> bytes;
        std::vector<LibraryScriptBlock> blocks;
        std::string why;
        if (!readWholeFile(movie, bytes, kLibraryMovieLimit)) why = "its library movie " + movie + " cannot be read";
        else if (!libraryScriptBlocks(bytes, blocks, why)) why = movie + ": " + why;
        coreplayer::ExtensionRecordInfo info;
        info.extensionId = e.extensionId;
        info.folder = folder;
        info.directory = e.isAppDeployed ? fileUrl(folder) : folder;
        info.platformName = e.platformName;
        info.nativeLibrary = e.nativeLibName;
        info.initializerName = e.initializerName;
        info.finalizerName = e.finalizerName;
        info.appDeployed = e.isAppDeployed;
        info.hideSymbols = hideSymbols;
        if (why.empty() && !coreplayer::addExtensionRecord(info)) why = "it is loaded already";
        if (!why.empty()) {
            qelhost::consolePrint("qel: extension %s left out: %s\n", e.extensionId.c_str(), why.c_str());
            continue;
        }
        for (const LibraryScriptBlock& b : blocks)
            if (player_) player_->queueRootScriptBlock(b.abc, b.flags, b.name);
        loaded.push_back(e.extensionId + " " + e.platformName + " " + e.nativeLibName);
    }
    return loaded;
}

std::vector<std::string> QELRuntime::loadPreloadMovies(const std::vector<std::string>& paths) {
    std::vector<std::string> lines;
    for (const std::string& entry : paths) {
        std::string path = entry;
        // Local paths only: a plain path or a file URL, cut at its query.
        const size_t colon = path.find(':');
        const size_t slash = path.find('/');
        const bool hasScheme = colon != std::string::npos && colon > 1 && (slash == std::string::npos || colon < slash);
        if (hasScheme) {
            std::string scheme = path.substr(0, colon);
            for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (scheme != "file") {
                lines.push_back("PreloadSwf paths must be local trusted: " + entry);
                continue;
            }
            path = path.substr(colon + 1);
            if (path.rfind("//", 0) == 0) path = path.substr(path.find('/', 2) == std::string::npos ? path.size() : path.find('/', 2));
        }
        const size_t query = path.find('?');
        if (query != std::string::npos) path.resize(query);
        std::vector<uint8_t> bytes;
        if (path.empty() || !readWholeFile(path, bytes, kLibraryMovieLimit)) {
            lines.push_back("PreloadSwf paths did not exist: " + path);
            continue;
        }
        std::vector<LibraryScriptBlock> blocks;
        std::string why;
        if (!libraryScriptBlocks(bytes, blocks, why)) {
            qelhost::consolePrint("qel: preload movie %s left out: %s\n", path.c_str(), why.c_str());
            continue;
        }
        for (const LibraryScriptBlock& b : blocks)
            if (player_) player_->queueRootScriptBlock(b.abc, b.flags, b.name);
    }
    return lines;
}

} // namespace qelapp
