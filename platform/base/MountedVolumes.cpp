/*
 * Scans a mount table entry by entry and stops at the first mount point that both lies below a
 * volume root and contains the path. Paths are compared as text, so symbolic links and relative
 * paths are not resolved.
 */
#include "platform/base/MountedVolumes.h"

#include <mntent.h>
#include <stdio.h>

#include <cstring>
#include <string>

namespace {

constexpr const char* kVolumeRoots[] = {"/media/", "/mnt/", "/run/media/"};

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

bool isVolumeMountPoint(const std::string& dir) {
    for (const char* root : kVolumeRoots) {
        // The root alone, such as "/media/", is not a volume; something must follow the prefix.
        if (startsWith(dir, root) && dir.size() > std::strlen(root))
            return true;
    }
    return false;
}

// The path is the mount point itself or lies below it (whole components:
// "/media/usb" does not contain "/media/usb2").
bool isUnder(const char* path, const std::string& dir) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    const size_t n = d.size();
    // A match of n characters proves the path is at least n long, so reading path[n] stays inside
    // the string.
    return std::strncmp(path, d.c_str(), n) == 0 && (path[n] == 0 || path[n] == '/');
}

} // namespace

bool pathIsOnMountedVolumeIn(const char* path, const char* mountTable) {
    if (!path || !*path || !mountTable)
        return false;
    FILE* table = setmntent(mountTable, "r");
    if (!table)
        return false;
    bool found = false;
    mntent entry{};
    char buffer[4096];
    while (!found && getmntent_r(table, &entry, buffer, sizeof buffer)) {
        const std::string dir = entry.mnt_dir ? entry.mnt_dir : "";
        found = isVolumeMountPoint(dir) && isUnder(path, dir);
    }
    endmntent(table);
    return found;
}

bool pathIsOnMountedVolume(const char* path) { return pathIsOnMountedVolumeIn(path, "/proc/mounts"); }
