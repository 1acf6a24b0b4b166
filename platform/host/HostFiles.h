// The file helpers of the host layer: the Logs folder, whole-file and exact
// reads, text appends guarded by the free space of the volume, parent-folder
// creation and path canonicalisation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelhost {

// Reports the free and total bytes of the volume holding a path; false when
// they cannot be read. Replaceable so that the space guard can be tested.
using VolumeSpaceQuery = bool (*)(const std::string& path, double& freeBytes, double& totalBytes);
bool statVolumeSpace(const std::string& path, double& freeBytes, double& totalBytes);

class CTFileManager {
public:
    // documentsFolder: the application's Documents folder; the Logs folder
    // lies inside it.
    explicit CTFileManager(std::string documentsFolder);

    const std::string& documentsFolder() const { return documents_; }
    void setVolumeSpaceQuery(VolumeSpaceQuery query) { volumeSpace_ = query; }
    // A Logs folder chosen by the user instead of Documents/Logs.
    void setLogsFolder(std::string folder) { logsOverride_ = std::move(folder); }

    // Documents + "/Logs", every missing folder created; false when it cannot be made.
    bool logsFolder(std::string& out) const;

    // Appends text to a file of the Logs folder; truncate empties it first.
    bool appendText(const std::string& fileName, const std::string& text, bool truncate) const;
    // 1 when the append went ahead (whatever the length), 0 otherwise.
    int writeFile(const std::string& path, const void* data, size_t length, bool truncate) const;

    // The whole file followed by two zero bytes (length excludes them);
    // nothing when it cannot be opened or read whole, or is 4 GB or larger.
    static std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path);
    static bool readExact(const std::string& path, void* buffer, size_t n);
    static bool ensureParentFolder(const std::string& path);
    static bool makeFolders(const std::string& path);
    // Resolves the path until it is stable (at most 30 rounds).
    static bool canonicalPath(std::string& path);

    // The five file-manager answers that have no meaning here.
    static bool setDownloadedStatus(const std::string&, std::string&, const std::string&, bool) { return true; }
    static bool getDownloadedStatus(const std::string&) { return false; }
    static bool completeDownload(const std::string&) { return true; }
    static bool appResourceFolder(std::string&) { return false; }
    static bool databasePath(const std::string& path, std::string& out) { out = path; return true; }

private:
    bool spaceGuardAllows(const std::string& path) const;

    std::string documents_;
    std::string logsOverride_;
    VolumeSpaceQuery volumeSpace_ = statVolumeSpace;
};

// Numeric clamps used with file sizes and offsets; true reports an overflow.
bool clampInt64ToUInt32(int64_t value, uint32_t& out);
bool clampInt64ToInt32(int64_t value, int32_t& out);

} // namespace qelhost
