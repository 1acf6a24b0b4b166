#include "api/media/SharedObjectNatives.h"

#include "api/display/ScriptText.h"
#include "api/media/RtmpService.h"
#include "api/media/ScriptAmf0.h"
#include "api/media/SharedObjectSection.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/SecuritySandbox.h"
#include "player/UrlAccess.h"
#include "player/UrlDomains.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/Amf3Writer.h"
#include "vm/builtins/ByteArrayObject.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <algorithm>
#include <random>
#include <strings.h>
#include <system_error>
#include <vector>
#include <string_view>

using namespace skarvel;
namespace fs = std::filesystem;

namespace coreplayer {

namespace {

// The refused characters after the control characters.
const char kRefused[] = "~&\\;:\"',<>? #";

bool refusedByte(unsigned char c) { return c < 0x20 || std::strchr(kRefused, c) != nullptr; }

// The length of a leading bracketed IPv6 literal without a port, or 0.
size_t ipv6LiteralLength(const std::string& name) {
    if (name.empty() || name[0] != '[')
        return 0;
    size_t close = name.find(']');
    if (close == std::string::npos)
        return 0;
    if (close + 1 < name.size() && name[close + 1] != '/')
        return 0;
    for (size_t i = 1; i < close; i++) {
        char c = name[i];
        if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'))
            return 0;
    }
    return close > 1 ? close + 1 : 0;
}

std::string normaliseName(const std::string& name) {
    std::string s = name;
    size_t lit = ipv6LiteralLength(s);
    for (size_t i = 0; i < lit; i++)
        if (s[i] == ':')
            s[i] = '_';
    for (;;) {
        if (s.compare(0, 2, "./") == 0)
            s.erase(0, 2);
        else if (!s.empty() && s[0] == '/')
            s.erase(0, 1);
        else
            break;
    }
    if (s.find('/') != std::string::npos)
        s = "#" + s;
    return s;
}

// The host of a URL, lower-cased, without user and port.
std::string hostOf(const std::string& url) {
    size_t at = url.find("//");
    if (at == std::string::npos)
        return std::string();
    at += 2;
    size_t end = url.find_first_of("/?#", at);
    std::string h = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t user = h.rfind('@');
    if (user != std::string::npos)
        h = h.substr(user + 1);
    if (!h.empty() && h[0] == '[') {
        size_t close = h.find(']');
        h = h.substr(0, close == std::string::npos ? std::string::npos : close + 1);
    } else if (size_t colon = h.find(':'); colon != std::string::npos) {
        h = h.substr(0, colon);
    }
    for (char& c : h)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return h;
}

std::string pathOf(const std::string& url) {
    size_t at = url.find("//");
    size_t start = at == std::string::npos ? url.find(':') + 1 : url.find('/', at + 2);
    if (start == std::string::npos || start > url.size())
        return "/";
    std::string p = url.substr(start);
    size_t q = p.find_first_of("?#");
    if (q != std::string::npos)
        p = p.substr(0, q);
    return p.empty() ? "/" : p;
}

// Whether `prefix` is `path` or leads it on a component boundary.
bool isPathPrefix(const std::string& prefix, const std::string& path) {
    std::string a = prefix, b = path;
    if (a.empty() || a[0] != '/')
        a = "/" + a;
    if (a.back() != '/')
        a += "/";
    if (b.empty() || b[0] != '/')
        b = "/" + b;
    if (b.back() != '/')
        b += "/";
    return b.size() >= a.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

bool climbs(const std::string& relative) {
    int depth = 0;
    size_t at = 0;
    while (at <= relative.size()) {
        size_t end = relative.find('/', at);
        std::string part = relative.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part == "..") {
            if (--depth < 0)
                return true;
        } else if (!part.empty() && part != ".") {
            depth++;
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return false;
}

// Bytes of 0x80 and above as "H#L"; components longer than 31 characters
// split from their end.
std::string escapeAndSplit(const std::string& relative) {
    static const char* hex = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : relative) {
        if (c >= 0x80) {
            escaped += hex[c >> 4];
            escaped += '#';
            escaped += hex[c & 15];
        } else {
            escaped += char(c);
        }
    }
    std::string out;
    out.reserve(escaped.size() + escaped.size() / 15 + 8);
    std::vector<std::string_view> tail; // a long part's pieces, the last one first
    size_t at = 0;
    while (at <= escaped.size()) {
        size_t end = escaped.find('/', at);
        const std::string_view part =
            std::string_view(escaped).substr(at, end == std::string::npos ? std::string::npos : end - at);
        // A part over 31 characters keeps its first characters and goes on
        // in folders: 31 characters in the last one, 30 and a "#" in the
        // others, the first marked with a "#" too.
        tail.clear();
        size_t keep = part.size();
        while (keep > 31) {
            const size_t take = tail.empty() ? 31 : 30;
            tail.push_back(part.substr(keep - take, take));
            keep -= take;
        }
        if (!part.empty()) {
            if (!out.empty())
                out += '/';
            out += part.substr(0, keep);
            if (!tail.empty())
                out += '#';
            for (size_t i = tail.size(); i-- > 0;) {
                out += '/';
                out += tail[i];
                if (i != 0)
                    out += '#';
            }
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

// "#SharedObjects/<8 characters>" inside the documents folder: the first
// such directory there, or a new one with a random name.
std::string storeRoot(const std::string& documents) {
    if (documents.empty())
        return std::string();
    std::error_code ec;
    fs::path base = fs::path(documents) / "#SharedObjects";
    fs::create_directories(base, ec);
    if (!fs::is_directory(base, ec))
        return std::string();
    for (auto& e : fs::directory_iterator(base, ec))
        if (e.is_directory(ec) && e.path().filename().string().size() == 8)
            return e.path().string();
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device random;
    std::string name;
    for (int i = 0; i < 8; i++)
        name += alphabet[random() & 31];
    fs::create_directories(base / name, ec);
    return fs::is_directory(base / name, ec) ? (base / name).string() : std::string();
}

} // namespace

bool isValidSharedObjectName(const std::string& name) {
    if (name.empty())
        return false;
    size_t start = ipv6LiteralLength(name);
    for (size_t i = start; i < name.size(); i++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (refusedByte(c))
            return false;
        if (c == '/' && i + 1 < name.size() && name[i + 1] == '/')
            return false;
        if (c == '.' && (i == start || name[i - 1] == '/') && name.compare(i + 1, 2, "./") == 0)
            return false;
    }
    return true;
}

std::string stripRemoteUri(const std::string& uri) {
    // From the start, and after the '?' that follows each address found,
    // the next RTMP address; the last one found wins, up to its own '?'.
    size_t found = std::string::npos;
    size_t from = 0;
    for (;;) {
        size_t at = std::string::npos;
        for (const char* scheme : {"rtmp://", "rtmps://", "rtmpt://"}) {
            const size_t n = std::strlen(scheme);
            for (size_t i = from; i + n <= uri.size(); i++)
                if (strncasecmp(uri.c_str() + i, scheme, n) == 0) {
                    at = std::min(at, i);
                    break;
                }
        }
        if (at == std::string::npos)
            break;
        found = at;
        const size_t query = uri.find('?', at);
        if (query == std::string::npos)
            break;
        from = query + 1;
    }
    if (found == std::string::npos)
        return uri;
    const size_t end = uri.find('?', found);
    return uri.substr(found, end == std::string::npos ? std::string::npos : end - found);
}

bool remoteSharedObjectPath(const std::string& uri, const std::string& contentUrl, std::string& path) {
    std::string resolved;
    if (uri.empty() || !normaliseConnectUri(uri, contentUrl, resolved))
        return false;
    if (!startsWithNoCase(resolved, "rtmp://") && !startsWithNoCase(resolved, "rtmpt://") &&
        !startsWithNoCase(resolved, "rtmps://"))
        return false;
    std::string p = pathOf(resolved);
    if (!isValidSharedObjectName(p.substr(p.empty() || p[0] != '/' ? 0 : 1)))
        return false;
    path = p;
    return true;
}

namespace {

// A lone "." folder of a name as the store files it: "#.", which no valid
// name can make (a name holds no '#'; the one put in front of a name with
// folders leads a word), so that "a/./b" and "a/b" get files of their own
// rather than one that the file system folds "/./" into. With `fold`, the
// form earlier versions wrote, in which the file system folds it.
std::string nameInStore(const std::string& normalised, bool fold) {
    std::string out;
    size_t at = 0;
    while (at <= normalised.size()) {
        size_t end = normalised.find('/', at);
        const std::string_view part =
            std::string_view(normalised).substr(at, end == std::string::npos ? std::string::npos : end - at);
        const bool lastPart = end == std::string::npos;
        if (part == "." && !lastPart) {
            if (!fold)
                out += "#./";
        } else {
            out += part;
            if (!lastPart)
                out += '/';
        }
        if (lastPart)
            break;
        at = end + 1;
    }
    return out;
}

// The relative file of an object. With `appLikeFile`, the layout of earlier
// versions, which took "app:" URLs (and every URL of application content)
// for file URLs: their first path component went as the volume, so every
// SWF at the top of an application shared one file per name. With
// `foldDots`, the name's lone "." folders as earlier versions filed them
// (see nameInStore). `unescaped` is the same either way.
bool relativeFile(const std::string& contentUrl, bool application, const std::string& name,
                  const std::string& localPath, bool secure, std::string& out, bool exactDomain,
                  const std::string* remotePath, std::string* unescaped, bool appLikeFile,
                  std::string* directory = nullptr, bool foldDots = false) {
    std::string url = contentUrl.substr(0, contentUrl.find('?'));
    std::string relative;
    bool fileLike = startsWithNoCase(url, "file:") || startsWithNoCase(url, "app-storage:") ||
                    (appLikeFile && (application || startsWithNoCase(url, "app:")));
    if (application) {
        relative = "#SharedObjects";
    } else if (startsWithNoCase(url, "file:")) {
        relative = "localhost";
    } else {
        std::string host = hostOf(url);
        if (host.empty())
            return false;
        if (!exactDomain && host[0] != '[') {
            std::string site = hostOf("http://" + extractUrlDomain(url, false) + "/");
            if (!site.empty())
                host = site;
        }
        if (host[0] == '[')
            host = normaliseName(host);
        relative = host == "localhost" ? "#localhost" : host;
    }
    if (!isValidSharedObjectName(name))
        return false;
    std::string location;
    std::string swfPath = pathOf(url);
    if (!fileLike) {
        location = swfPath;
        if (!localPath.empty()) {
            if (!isPathPrefix(localPath, swfPath))
                return false;
            location = localPath;
        }
    } else {
        // The path without its volume: leading slashes and the first component dropped.
        std::string p = swfPath;
        for (int i = 0; i < 2 && !p.empty() && p[0] == '/'; i++)
            p.erase(0, 1);
        size_t slash = p.find('/');
        p = slash == std::string::npos ? std::string() : p.substr(slash);
        location = p;
        if (!localPath.empty()) {
            if (isPathPrefix(localPath, p) || localPath == "/")
                location = localPath;
            else if (!isPathPrefix(localPath, pathOf(url)))
                return false;
        }
    }
    if (!location.empty() && location != "/")
        relative += (location[0] == '/' ? "" : "/") + location;
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    if (remotePath) {
        relative += (!remotePath->empty() && (*remotePath)[0] == '/' ? "" : "/") + *remotePath;
        while (!relative.empty() && relative.back() == '/')
            relative.pop_back();
    }
    const char* extension = remotePath ? (secure ? ".ssr" : ".sor") : (secure ? ".ssl" : ".sol");
    if (directory)
        *directory = escapeAndSplit(relative);
    const std::string normalised = normaliseName(name);
    const std::string stored = relative + "/" + nameInStore(normalised, foldDots) + extension;
    relative += "/" + normalised + extension;
    if (climbs(relative))
        return false;
    out = escapeAndSplit(stored);
    if (unescaped)
        *unescaped = relative;
    return true;
}

} // namespace

bool sharedObjectRelativeFile(const std::string& contentUrl, bool application, const std::string& name,
                              const std::string& localPath, bool secure, std::string& out, bool exactDomain,
                              const std::string* remotePath, std::string* unescaped, std::string* directory) {
    return relativeFile(contentUrl, application, name, localPath, secure, out, exactDomain, remotePath, unescaped,
                        false, directory);
}

bool sharedObjectEarlierRelativeFile(const std::string& contentUrl, bool application, const std::string& name,
                                     const std::string& localPath, bool secure, std::string& out, bool exactDomain,
                                     const std::string* remotePath) {
    // Those versions folded a lone "." folder of the name too: compared in
    // that form, only the change of layout counts here.
    std::string now, before;
    if (!relativeFile(contentUrl, application, name, localPath, secure, now, exactDomain, remotePath, nullptr, false,
                      nullptr, true) ||
        !relativeFile(contentUrl, application, name, localPath, secure, before, exactDomain, remotePath, nullptr, true,
                      nullptr, true) ||
        strcasecmp(now.c_str(), before.c_str()) == 0)
        return false;
    out = before;
    return true;
}

std::string sharedObjectLongPathKey(const std::string& relative) {
    uint32_t h1 = 0, h2 = 0;
    for (unsigned char c : relative) {
        if (c >= 'A' && c <= 'Z')
            c = uint8_t(c - 'A' + 'a');
        h1 = c + ((h1 << 6) | (h1 >> 26));
        h2 = c + ((h2 << 5) | (h2 >> 27));
    }
    char key[19];
    std::snprintf(key, sizeof key, "##%08X%08X", h2, h1);
    return key;
}

namespace {

// The text of a file's first chunk 3, when it has one.
bool chunk3Of(const std::string& file, std::string& text) {
    std::string bytes;
    if (!readSharedObjectFile(file, bytes) || bytes.size() < 10)
        return false;
    auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1]); };
    size_t at = 0;
    while (at + 2 <= bytes.size()) {
        uint32_t head = u16(at);
        uint64_t length = head & 0x3F;
        at += 2;
        if (length == 0x3F) {
            if (at + 4 > bytes.size())
                return false;
            length = uint64_t(u16(at)) << 16 | u16(at + 2);
            at += 4;
        }
        if (length > bytes.size() - at)
            return false;
        if ((head >> 6) == 3) {
            if (length < 2 || u16(at) > length - 2)
                return false;
            text = bytes.substr(at + 2, u16(at));
            return true;
        }
        at += size_t(length);
    }
    return false;
}

// Numbered files handed out by this process and not yet written, each with
// the unshortened path it was handed out for: two objects made before either
// flushes get numbers of their own, and the same object asked for again
// before its first flush gets the same file.
std::mutex& claimedLock() {
    static std::mutex lock;
    return lock;
}
std::map<std::string, std::string>& claimedFiles() {
    static std::map<std::string, std::string> claimed;
    return claimed;
}

uint32_t longPathNumber(const std::string& name) {
    uint32_t n = 0;
    for (size_t i = 0; i < name.size() && i < 8 && std::isxdigit(static_cast<unsigned char>(name[i])); i++)
        n = n * 16 + uint32_t(std::stoul(name.substr(i, 1), nullptr, 16));
    return n;
}

// The file in `folder` whose chunk 3 names `relative` (ignoring case), or
// ""; `highest` receives the highest number of the other files there.
std::string findLongPathFile(const std::string& folder, const std::string& relative, const std::string& extension,
                             uint32_t& highest) {
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder, ec)) {
        std::string name = e.path().filename().string();
        if (name.size() < extension.size() ||
            strcasecmp(name.c_str() + name.size() - extension.size(), extension.c_str()) != 0 ||
            !e.is_regular_file(ec))
            continue;
        std::string text;
        if (chunk3Of(e.path().string(), text) && strcasecmp(text.c_str(), relative.c_str()) == 0 &&
            text.size() == relative.size())
            return e.path().string();
        highest = std::max(highest, longPathNumber(name));
    }
    return std::string();
}

// The long-path scheme: the file in `folder` whose chunk 3 names `relative`
// (ignoring case), else a new one numbered after the highest there.
// `earlierFolder` is where earlier versions kept the key's folder (inside
// the folders of a name split into pieces): a file found only there is
// moved into `folder` under a new number, so that it is found there from
// now on; when it cannot be moved it is used where it is.
std::string longPathFile(const std::string& folder, const std::string& earlierFolder, const std::string& relative,
                         const std::string& extension) {
    uint32_t highest = 0;
    std::lock_guard<std::mutex> hold(claimedLock());
    std::string found = findLongPathFile(folder, relative, extension, highest);
    if (!found.empty())
        return found;
    std::string prefix = folder + "/";
    for (const auto& [claimed, claimedFor] : claimedFiles())
        if (claimed.compare(0, prefix.size(), prefix) == 0) {
            if (claimedFor.size() == relative.size() && strcasecmp(claimedFor.c_str(), relative.c_str()) == 0)
                return claimed;
            highest = std::max(highest, longPathNumber(claimed.substr(prefix.size())));
        }
    char name[9];
    std::snprintf(name, sizeof name, "%08X", highest + 1);
    std::string file = prefix + name + extension;
    if (!earlierFolder.empty() && earlierFolder != folder) {
        uint32_t ignored = 0;
        std::string before = findLongPathFile(earlierFolder, relative, extension, ignored);
        if (!before.empty()) {
            // A rename moves the whole file at once: it is at one of the two
            // places whatever happens.
            std::error_code ec;
            fs::create_directories(folder, ec);
            if (::rename(before.c_str(), file.c_str()) != 0)
                return before;
            fs::remove(earlierFolder, ec); // only when nothing else is left there
            return file;
        }
    }
    claimedFiles().emplace(file, relative);
    return file;
}

// Names of stored objects are the same name in any ASCII letter case, as on
// the devices' file systems: each folder and file of `relative` below `root`
// that does not exist as written is taken as an entry of its folder that
// differs from it only in case, when there is one; so a file stored as
// "Dir/Name" is found (and written again) when a later run asks for
// "dir/NAME". The rest is kept as written.
std::string inStoreIgnoringCase(const std::string& root, const std::string& relative) {
    std::string at = root;
    size_t from = 0;
    std::error_code ec;
    while (from <= relative.size()) {
        size_t slash = relative.find('/', from);
        std::string part = relative.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        std::string next = at + "/" + part;
        bool last = slash == std::string::npos;
        if (!part.empty() && !fs::exists(fs::symlink_status(next, ec))) {
            bool found = false;
            for (auto& e : fs::directory_iterator(at, ec)) {
                std::string entry = e.path().filename().string();
                // A folder for a folder, a plain file for the file.
                if (entry.size() == part.size() && strcasecmp(entry.c_str(), part.c_str()) == 0 &&
                    (last ? e.is_regular_file(ec) : e.is_directory(ec))) {
                    next = at + "/" + entry;
                    found = true;
                    break;
                }
            }
            // Nothing below a missing folder exists: the rest is kept as
            // written, and a name of thousands of folders is not looked up
            // folder by folder (each look-up walks the whole path so far).
            if (!found)
                return last ? next : next + relative.substr(slash);
        }
        at = next;
        if (last)
            break;
        from = slash + 1;
    }
    return at;
}

} // namespace

namespace {
// The class keeps the function in a static slot for as long as the core
// lives, so the pointer here stays good until the flush takes it.
std::map<const AvmCore*, ScriptObject*>& exitFlushes() {
    static std::map<const AvmCore*, ScriptObject*> flushes;
    return flushes;
}
} // namespace

void flushSharedObjectsAtExit(PlayerAvmCore& core) {
    auto it = exitFlushes().find(&core);
    if (it == exitFlushes().end())
        return;
    ScriptObject* fn = it->second;
    exitFlushes().erase(it);
    core.guarded([&] {
        Atom argv[1] = {nullObjectAtom};
        fn->call(0, argv);
    });
}

namespace {

// The mark a store file gets when it is written, telling it from the files
// of earlier versions (which did not set it). Where the file system keeps no
// extended attributes there is no mark, and every file counts as earlier.
constexpr const char* kLayoutMark = "user.sharedobject.layout";

bool writtenByThisLayout(const std::string& path) {
    char value[4];
    return ::getxattr(path.c_str(), kLayoutMark, value, sizeof value) >= 0;
}

// The name a store file records (chunk 2), read from its first bytes only.
bool storedNameOf(const std::string& path, std::string& name) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(path, ec)) || ec)
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string bytes(6 + 10 + 2 + 0xFFFF, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1]); };
    if (bytes.size() < 10 || (u16(0) >> 6) != 2)
        return false;
    size_t at = (u16(0) & 0x3F) == 0x3F ? 6 : 2;
    if (bytes.size() < at + 6 || u16(at) != 0x5443 || u16(at + 2) != 0x534F)
        return false;
    const uint32_t version = u16(at + 4);
    if (version < 2 || version > 4)
        return false;
    at += version >= 4 ? 10 : 6;
    if (bytes.size() < at + 2 || bytes.size() < at + 2 + u16(at))
        return false;
    name = bytes.substr(at + 2, u16(at));
    return true;
}

// Two names of one object: ignoring ASCII case and a leading '/'.
bool sameStoredName(const std::string& a, const std::string& b) {
    const size_t x = !a.empty() && a[0] == '/', y = !b.empty() && b[0] == '/';
    return a.size() - x == b.size() - y && strncasecmp(a.c_str() + x, b.c_str() + y, a.size() - x) == 0;
}

// Moves a file to a place where none is: never over another file, and the
// old name goes only while it still is that file.
bool moveStoreFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_directories(fs::path(to).parent_path(), ec);
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    struct stat a, b;
    if (::lstat(from.c_str(), &a) == 0 && ::lstat(to.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev)
        ::unlink(from.c_str());
    return true;
}

} // namespace

std::string sharedObjectStoreFile(CorePlayer& player, const ContentSecurity& who, const std::string& name,
                                  const std::string& localPath, bool secure, bool exact, const std::string* remotePath,
                                  std::string* longPath, std::string* earlier) {
    // A secure object only for content that came over HTTPS.
    if (secure && !startsWithNoCase(who.url, "https:"))
        return std::string();
    bool application = who.sandbox == kSandboxApplication;
    std::string documents = player.config().dataDirectory;
    std::string root;
    if (application) {
        // The application's own storage beside its Documents folder.
        if (!documents.empty())
            root = (fs::path(documents).parent_path() / "Local Store").string();
    } else {
        root = storeRoot(documents);
    }
    // No storage without its root: every object asked for then fails.
    std::error_code ec;
    if (!root.empty()) {
        fs::create_directories(root, ec);
        if (!fs::is_directory(root, ec))
            root.clear();
    }
    // The file holds the name (without its leading '/') and, under the
    // long-path scheme, the relative file, each with a 16-bit length.
    const size_t storedName = name.size() - (!name.empty() && name[0] == '/' ? 1 : 0);
    std::string relative, unescaped, directory;
    if (root.empty() || storedName > 0xFFFF ||
        !sharedObjectRelativeFile(who.url, application, name, localPath, secure, relative, exact, remotePath,
                                  &unescaped, &directory))
        return std::string();
    std::string file = inStoreIgnoringCase(root, relative);
    // Where earlier versions filed a name with lone "." folders: the file
    // system folded them, so that file is also the own file of the name
    // without them ("a/b" for "a/./b"). Its stored name tells whose data it
    // holds; this object reads it while it has no file of its own.
    // Found there under its own name, the file moves to the object's own
    // place; when it cannot (a long path, a file in the way), the object
    // reads it while it has no file of its own and writes its own at its
    // next flush.
    std::string folded = file;
    std::string foldedRelative, stored;
    auto filedAs = [&](const std::string& objectName, bool fold, std::string& out) {
        return relativeFile(who.url, application, objectName, localPath, secure, out, exact, remotePath, nullptr, false,
                            nullptr, fold);
    };
    if (filedAs(name, true, foldedRelative) && foldedRelative != relative) {
        folded = inStoreIgnoringCase(root, foldedRelative);
        if (folded.size() <= 255 && fs::is_regular_file(fs::symlink_status(folded, ec))) {
            const bool moved = file.size() <= 255 && !fs::exists(fs::symlink_status(file, ec)) &&
                               storedNameOf(folded, stored) && sameStoredName(stored, name) &&
                               moveStoreFile(folded, file);
            if (!moved && earlier)
                *earlier = folded;
        }
    } else if (file.size() <= 255 && normaliseName(name).find('/') != std::string::npos &&
               storedNameOf(file, stored) && !sameStoredName(stored, name) &&
               stored.find("/./") != std::string::npos) {
        // This object's file may hold the data of a name with lone "."
        // folders that earlier versions filed here: it goes to that name's
        // own place first, and this object starts empty as before.
        std::string theirs, theirsFolded;
        if (filedAs(stored, false, theirs) && filedAs(stored, true, theirsFolded) && theirs != theirsFolded &&
            inStoreIgnoringCase(root, theirsFolded) == file) {
            const std::string target = inStoreIgnoringCase(root, theirs);
            if (target.size() <= 255 && !fs::exists(fs::symlink_status(target, ec)))
                moveStoreFile(file, target);
        }
    }
    // The file an earlier version kept this object in, when it is there.
    std::string before;
    if (earlier && earlier->empty() &&
        sharedObjectEarlierRelativeFile(who.url, application, name, localPath, secure, before, exact, remotePath)) {
        before = inStoreIgnoringCase(root, before);
        // A file this layout wrote is the live file of another object (the
        // earlier file of one SWF's object is the own file of another's):
        // only a file from an earlier version seeds an object.
        if (before.size() <= 255 && fs::is_regular_file(fs::symlink_status(before, ec)) &&
            !writtenByThisLayout(before))
            *earlier = before;
    }
    if (file.size() <= 255 || !longPath)
        return file;
    if (unescaped.size() > 0xFFFF)
        return std::string();
    std::string extension = file.substr(file.rfind('.'));
    *longPath = unescaped;
    // The key's folder lies in the object's folder, whatever the folders of
    // its name; earlier versions made it inside those.
    const std::string key = sharedObjectLongPathKey(unescaped);
    // The name's folders are those of its folded file there.
    return longPathFile(inStoreIgnoringCase(root, directory) + "/" + key,
                        folded.substr(0, folded.rfind('/')) + "/" + key, unescaped, extension);
}

bool readSharedObjectFile(const std::string& path, std::string& out) {
    // Only a plain file is read, and no more than it held when it was
    // looked at (at most 2 GiB, the largest image an object can have): a
    // pipe or a device in its place would block the player or fill memory.
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(path, ec)) || ec)
        return false;
    uintmax_t size = fs::file_size(path, ec);
    if (ec || size > uintmax_t(INT32_MAX))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.resize(size_t(size));
    in.read(out.data(), std::streamsize(size));
    out.resize(size_t(in.gcount()));
    return true;
}

namespace {

// A temporary file counts as left behind (by a flush that was killed
// between its write and its rename) when it is older than this and no
// writer holds its lock.
constexpr auto kStaleTemporaryAge = std::chrono::minutes(2);

} // namespace

void removeStaleSharedObjectTemporaries(const std::string& target) {
    if (target.size() < 2)
        return;
    // The temporaries of this object: the target's name with its last two
    // characters replaced by "xx" and a unique ending (or none: the name
    // earlier versions used for every write).
    fs::path stem = fs::path(target.substr(0, target.size() - 2) + "xx");
    std::string prefix = stem.filename().string();
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (auto& e : fs::directory_iterator(stem.parent_path(), ec)) {
        std::string name = e.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0 ||
            !(name.size() == prefix.size() || (name.size() == prefix.size() + 7 && name[prefix.size()] == '.')))
            continue;
        std::error_code fec;
        if (!fs::is_regular_file(fs::symlink_status(e.path(), fec)))
            continue;
        auto written = fs::last_write_time(e.path(), fec);
        if (fec || now - written < kStaleTemporaryAge)
            continue;
        // A live writer holds its file's lock from its creation to the
        // rename; a file nobody locks is no writer's any more.
        int fd = ::open(e.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat held, named;
            // Still the file of that name (not one renamed into its place).
            if (::fstat(fd, &held) == 0 && ::lstat(e.path().c_str(), &named) == 0 && held.st_ino == named.st_ino &&
                held.st_dev == named.st_dev)
                ::unlink(e.path().c_str());
        }
        ::close(fd);
    }
}

bool writeSharedObjectFile(const std::string& target, const uint8_t* bytes, size_t length) {
    if (target.size() < 2)
        return false;
    std::error_code ec;
    removeStaleSharedObjectTemporaries(target);
    if (!bytes || length == 0) {
        fs::remove(target, ec);
        return true;
    }
    // The temporary file is the target with its last two characters
    // replaced by "xx", made unique for this write: two objects or two
    // players flushing the same file at once each write a file of their
    // own, and the last rename wins whole.
    std::string temp = target.substr(0, target.size() - 2) + "xx.XXXXXX";
    fs::create_directories(fs::path(temp).parent_path(), ec);
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Held until the rename (through `held`, which outlives the close
    // below): another player's clean-up leaves a locked temporary alone.
    ::flock(fd, LOCK_EX);
    int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // The bytes count as written only once all went to the file and it was
    // closed without error: a full disk shows at the close as often as at
    // the write.
    bool written = true;
    for (size_t done = 0; done < length && written;) {
        ssize_t n = ::write(fd, bytes + done, length - done);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            written = false;
    }
    if (written)
        ::fsetxattr(fd, kLayoutMark, "2", 1, 0); // best effort: see writtenByThisLayout
    if (::close(fd) != 0)
        written = false;
    // mkstemp makes the file for its owner alone; a stored object is as
    // readable as the other files the player writes.
    mode_t mask = umask(0);
    umask(mask);
    bool ok = written && chmod(temp.c_str(), 0666 & ~mask) == 0;
    // The rename replaces the old file at once: it stays whole until the
    // new bytes are on disk.
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok)
        fs::remove(temp, ec);
    if (held >= 0)
        ::close(held);
    return ok;
}

} // namespace coreplayer

void net_soAtExit(MethodEnv* env, ScriptObject* flushAll) {
    if (flushAll)
        coreplayer::exitFlushes()[env->core()] = flushAll;
}

bool net_soRemoteValid(MethodEnv* env, String* name, String* remoteUri) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    std::string path;
    return name && remoteUri && coreplayer::isValidSharedObjectName(coreplayer::scriptText(name)) &&
           coreplayer::remoteSharedObjectPath(coreplayer::scriptText(remoteUri), core->runningSecurity().identity.url,
                                              path);
}

String* net_soUriPath(MethodEnv* env, String* uri) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    std::string resolved;
    if (!uri || !coreplayer::normaliseConnectUri(coreplayer::scriptText(uri), core->runningSecurity().identity.url,
                                                 resolved))
        return nullptr;
    std::string path = coreplayer::pathOf(resolved);
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    for (char& c : path)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return env->core()->internStringUTF8(path.c_str());
}

String* net_soStripUri(MethodEnv* env, String* uri) {
    if (!uri)
        return nullptr;
    return env->core()->atomToString(
        coreplayer::scriptString(env, coreplayer::stripRemoteUri(coreplayer::scriptText(uri))));
}

ScriptObject* net_soRefusal(MethodEnv* env, bool secure) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(core->settings().host);
    const std::string& url = core->runningSecurity().identity.url;
    ScriptObject* out = nullptr;
    auto text = [&](const std::string& t) { return coreplayer::scriptString(env, t); };
    if (player && player->allowNetworking() == 2) {
        out = env->toplevel()->newArray();
        out->setUintProperty(0, core->intToAtom(2146));
        out->setUintProperty(1, text(url));
        out->setUintProperty(2, text(player->allowNetworkingName()));
    } else if (secure && !coreplayer::startsWithNoCase(url, "https:")) {
        out = env->toplevel()->newArray();
        out->setUintProperty(0, core->intToAtom(2134));
    }
    return out;
}

String* net_soStoreFile(MethodEnv* env, String* name, String* localPath, bool secure, bool exact, String* remoteUri,
                        ScriptObject* longPath) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(core->settings().host);
    if (!player || !name)
        return nullptr;
    const coreplayer::ContentSecurity& who = core->runningSecurity().identity;
    std::string remotePath;
    if (remoteUri && !coreplayer::remoteSharedObjectPath(coreplayer::scriptText(remoteUri), who.url, remotePath))
        return nullptr;
    std::string unshortened, earlier;
    std::string file = coreplayer::sharedObjectStoreFile(*player, who, coreplayer::scriptText(name),
                                                         coreplayer::scriptText(localPath), secure, exact,
                                                         remoteUri ? &remotePath : nullptr, &unshortened, &earlier);
    if (file.empty())
        return nullptr;
    if (longPath && !unshortened.empty())
        longPath->setUintProperty(0, coreplayer::scriptString(env, unshortened));
    if (longPath && !earlier.empty())
        longPath->setUintProperty(1, coreplayer::scriptString(env, earlier));
    return core->atomToString(coreplayer::scriptString(env, file));
}

bool net_soReadFile(MethodEnv*, String* path, ScriptObject* into) {
    std::string bytes;
    if (!path || !into)
        return false;
    // An object is read when it is made: what a killed flush left goes then.
    coreplayer::removeStaleSharedObjectTemporaries(coreplayer::scriptText(path));
    if (!coreplayer::readSharedObjectFile(coreplayer::scriptText(path), bytes))
        return false;
    ByteArray& b = static_cast<ByteArrayObject*>(into)->getByteArray();
    b.write(bytes.data(), uint32_t(bytes.size()));
    b.setPosition(0);
    return true;
}

bool net_soSameBytes(MethodEnv*, ScriptObject* a, ScriptObject* b) {
    if (!a || !b)
        return a == b;
    ByteArray& x = static_cast<ByteArrayObject*>(a)->getByteArray();
    ByteArray& y = static_cast<ByteArrayObject*>(b)->getByteArray();
    return x.getLength() == y.getLength() &&
           (x.getLength() == 0 || std::memcmp(x.getArray(), y.getArray(), x.getLength()) == 0);
}

bool net_soWriteFile(MethodEnv*, String* path, ScriptObject* bytes) {
    if (!path)
        return false;
    ByteArray* b = bytes ? &static_cast<ByteArrayObject*>(bytes)->getByteArray() : nullptr;
    return coreplayer::writeSharedObjectFile(coreplayer::scriptText(path), b ? b->getArray() : nullptr,
                                             b ? b->getLength() : 0);
}

namespace {

// The bytes of a ByteArray up to the end of the data section.
class SectionInput final : public DataInput {
public:
    SectionInput(Toplevel* toplevel, ByteArray& in, uint32_t end) : toplevel_(toplevel), in_(in), end_(end) {
        setEndian(DataIOBase::kBigEndian);
    }
    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t available() override {
        uint32_t at = in_.getPosition();
        return at < end_ ? std::min(end_ - at, in_.available()) : 0;
    }
    void read(void* buffer, uint32_t count) override {
        if (count > available())
            toplevel_->throwEOFError(2030);
        in_.read(buffer, count);
    }

private:
    Toplevel* toplevel_;
    ByteArray& in_;
    uint32_t end_;
};

ByteArray& bytesOf(MethodEnv* env, ScriptObject* object, const char* name) {
    if (!object)
        env->toplevel()->throwNullArgumentError(name);
    return static_cast<ByteArrayObject*>(object)->getByteArray();
}

} // namespace

void net_soWriteSection(MethodEnv* env, ScriptObject* into, uint32_t encoding, ScriptObject* names,
                        ScriptObject* values, ScriptObject* states) {
    Toplevel* tl = env->toplevel();
    AvmCore* core = env->core();
    ByteArray& out = bytesOf(env, into, "into");
    if (!names || !values || !states)
        tl->throwNullArgumentError("names");
    uint32_t count = static_cast<ArrayObject*>(names)->getLength();
    if (encoding >= 3) {
        coreplayer::ScriptAmf3Output writer(tl, out);
        for (uint32_t i = 0; i < count; i++) {
            writer.writeString(core->atomToString(names->getUintProperty(i)));
            writer.writeAtom(values->getUintProperty(i));
            writer.writeByte(core->integer(states->getUintProperty(i)));
        }
        return;
    }
    coreplayer::ScriptAmf0Output writer(tl, &out, false);
    for (uint32_t i = 0; i < count; i++) {
        out.writeUTF(core->atomToString(names->getUintProperty(i)));
        writer.writeValue(values->getUintProperty(i));
        out.writeByte(core->integer(states->getUintProperty(i)));
    }
}

void net_soReadSection(MethodEnv* env, ScriptObject* bytes, uint32_t end, uint32_t encoding, bool other,
                       ScriptObject* out) {
    Toplevel* tl = env->toplevel();
    AvmCore* core = env->core();
    ByteArray& in = bytesOf(env, bytes, "bytes");
    if (!out)
        tl->throwNullArgumentError("out");
    end = std::min(end, in.getLength());
    uint32_t start = std::min(in.getPosition(), end);
    bool amf3 = encoding > 2;
    bool oneCoder = coreplayer::sharedObjectSectionLayout(in.getArray() + start, end - start, amf3) ==
                    coreplayer::SectionLayout::kOneCoder;
    if (other)
        oneCoder = !oneCoder;
    SectionInput input(tl, in, end);
    auto* list = static_cast<ArrayObject*>(out);
    auto add = [&](String* name, Atom value) {
        list->push(name->toAtom());
        list->push(value);
        list->push(core->intToAtom(int32_t(input.readUnsignedByte())));
    };
    if (amf3) {
        std::unique_ptr<coreplayer::ScriptAmf3Input> reader;
        while (input.available() > 0) {
            if (!reader || !oneCoder)
                reader = std::make_unique<coreplayer::ScriptAmf3Input>(tl, input);
            String* name;
            if (oneCoder) {
                name = reader->readString();
            } else {
                // Written outside the tables: a reference cannot be one.
                uint32_t header = reader->readU29();
                if (!(header & 1))
                    tl->throwRangeError(2006);
                name = reader->readUTF8Bytes(header >> 1);
            }
            Atom value = reader->readAtom();
            add(name, value);
        }
        return;
    }
    std::unique_ptr<coreplayer::ScriptAmf0Input> reader;
    while (input.available() > 0) {
        if (!reader || !oneCoder)
            reader = std::make_unique<coreplayer::ScriptAmf0Input>(tl, &input);
        String* name = reader->readText(false);
        // An object-end marker where a value should start ends the list.
        if (input.available() > 0 && in.getArray()[in.getPosition()] == coreplayer::amf0::kObjectEnd)
            break;
        uint8_t marker;
        Atom value = reader->readValue(marker);
        add(name, value);
    }
}
