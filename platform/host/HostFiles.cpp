/*
 * Gives the host its log folder, guarded log writes, whole-file reads and path helpers. An append
 * first settles and creates the Logs folder, then asks the volume query whether enough space is
 * free, and only then writes. The query is a replaceable function pointer, by default the statvfs
 * one here. Failures come back as false, 0 or an empty optional.
 */
#include "platform/host/HostFiles.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qelhost {

bool statVolumeSpace(const std::string& path, double& freeBytes, double& totalBytes) {
    struct statvfs s;
    // The file may not exist yet: ask about the nearest folder that does.
    std::string probe = path;
    // For "/a/b/c.txt" the probes are that path, "/a/b", "/a" and "/"; for "logs/x.txt" they are
    // that path, "logs" and ".". Failure on "/" or "." ends the loop, as nothing shorter is left
    // to ask about.
    for (;;) {
        if (statvfs(probe.empty() ? "." : probe.c_str(), &s) == 0) break;
        size_t slash = probe.find_last_of('/');
        if (slash == std::string::npos) {
            if (probe.empty()) return false;
            probe.clear();
        } else if (slash == 0) {
            if (probe == "/") return false;
            probe = "/";
        } else {
            probe.resize(slash);
        }
    }
    // Both counts are in units of f_frsize; multiplying as doubles avoids integer overflow on
    // large volumes.
    freeBytes = static_cast<double>(s.f_bavail) * static_cast<double>(s.f_frsize);
    totalBytes = static_cast<double>(s.f_blocks) * static_cast<double>(s.f_frsize);
    return true;
}

CTFileManager::CTFileManager(std::string documentsFolder) : documents_(std::move(documentsFolder)) {}

bool CTFileManager::makeFolders(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    size_t i = 0;
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        partial = path.substr(0, slash);
        // "/a/b" gives the prefixes "", "/a" and "/a/b"; the empty one before the leading slash is
        // skipped. EEXIST is the normal answer for a folder that is already there.
        if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
        i = slash + 1;
    }
    struct stat st;
    // EEXIST is also the answer when a plain file has the name, so the last part is checked to be
    // a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CTFileManager::logsFolder(std::string& out) const {
    std::string logs = !logsOverride_.empty() ? logsOverride_ : documents_.empty() ? std::string() : documents_ + "/Logs";
    if (logs.empty()) return false;
    if (!makeFolders(logs)) return false;
    out = logs;
    return true;
}

bool CTFileManager::spaceGuardAllows(const std::string& path) const {
    double freeBytes = 0, totalBytes = 0;
    // A volume that cannot report its sizes lets the write go ahead: losing
    // log lines on an unusual file system would hide more than it saves.
    if (!volumeSpace_ || !volumeSpace_(path, freeBytes, totalBytes)) return true;
    // More than one percent must be free: a volume of 100 GB takes writes while over 1 GB is left.
    return freeBytes > totalBytes / 100.0;
}

int CTFileManager::writeFile(const std::string& path, const void* data, size_t length, bool truncate) const {
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) return 0;
    int result = 0;
    if (spaceGuardAllows(path)) {
        // Set before the loop, so a write that stops early still counts as having gone ahead.
        result = 1;
        const char* p = static_cast<const char*>(data);
        size_t left = length;
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            // A signal may interrupt the call before any byte is written, so it is repeated; a
            // short write goes on from where it stopped.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return result;
}

bool CTFileManager::appendText(const std::string& fileName, const std::string& text, bool truncate) const {
    std::string logs;
    if (!logsFolder(logs)) return false;
    // Nothing to append and nothing to empty counts as failure, though the Logs folder has been
    // made by then.
    if (text.empty() && !truncate) return false;
    std::string path = logs + "/" + fileName;
    if (text.empty()) {
        // Creating or emptying the file is the whole call.
        if (!spaceGuardAllows(path)) return false;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }
    return writeFile(path, text.data(), text.size(), truncate) == 1;
}

std::optional<std::vector<uint8_t>> CTFileManager::readWholeFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    // Only regular files pass, since st_size does not tell how much a pipe or device will deliver.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<uint64_t>(st.st_size) >= (uint64_t(1) << 32)) {
        ::close(fd);
        return std::nullopt;
    }
    size_t size = static_cast<size_t>(st.st_size);
    // The two spare zero bytes are part of the vector: a file of 10 bytes returns a size() of 12,
    // so callers subtract 2 for the length.
    std::vector<uint8_t> bytes(size + 2, 0);
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, bytes.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // The file became shorter after fstat, or a read failed; a partial result is not returned.
    if (got < size) return std::nullopt;
    bytes.resize(size + 2);
    return bytes;
}

bool CTFileManager::readExact(const std::string& path, void* buffer, size_t n) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    size_t got = std::fread(buffer, 1, n, f);
    std::fclose(f);
    // A longer file is fine, as only its first n bytes are read. On false the buffer may be partly
    // filled.
    return got == n;
}

bool CTFileManager::ensureParentFolder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    // A bare file name has no folder part to make and gives false; "/x" gives true because the
    // root exists.
    if (slash == std::string::npos) return false;
    if (slash == 0) return true;
    return makeFolders(path.substr(0, slash));
}

bool CTFileManager::canonicalPath(std::string& path) {
    std::string current = path;
    for (int round = 0; round < 30; ++round) {
        char resolved[PATH_MAX];
        if (!realpath(current.c_str(), resolved)) return false;
        // A result is accepted once realpath returns its own input, so "x" takes two rounds: first
        // to the absolute path, then to confirm it. path changes only on success.
        if (current == resolved) {
            path = current;
            return true;
        }
        current = resolved;
    }
    return false;
}

bool clampInt64ToUInt32(int64_t value, uint32_t& out) {
    // out is set in every case; the result only tells whether the value was changed. -5 gives 0
    // and true, 7 gives 7 and false.
    if (value < 0) { out = 0; return true; }
    if (value > 0xFFFFFFFFll) { out = 0xFFFFFFFFu; return true; }
    out = static_cast<uint32_t>(value);
    return false;
}

bool clampInt64ToInt32(int64_t value, int32_t& out) {
    // Negative values become 0 here as well, although the type could hold them: the results run
    // from 0 to 2147483647.
    if (value < 0) { out = 0; return true; }
    if (value > 0x7FFFFFFFll) { out = 0x7FFFFFFF; return true; }
    out = static_cast<int32_t>(value);
    return false;
}

} // namespace qelhost
