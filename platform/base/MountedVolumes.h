// Whether a path lies on a mounted volume: a file system mounted under one
// of the places where removable and extra volumes appear (/media, /mnt,
// /run/media), as listed in the mount table.
#pragma once

bool pathIsOnMountedVolume(const char* path);

// The same against another mount table file (in the format of /proc/mounts).
bool pathIsOnMountedVolumeIn(const char* path, const char* mountTable);
