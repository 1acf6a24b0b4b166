// The application runtime object: the one process-wide object through which
// the shell starts an application. It reads the application descriptor
// through the runtime's own File, FileStream and XML, publishes the
// application's identity on the native application, checks the root movie's
// SWF version against what the descriptor allows and lowers the player's
// API version to match, and loads the native extensions the descriptor lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelapp {

class CTPlayer;

// A script block of an extension's library movie (flags: bit 0 lazy).
struct LibraryScriptBlock {
    std::vector<uint8_t> abc;
    uint32_t flags = 0;
    std::string name;
};
// The script blocks of a library movie file (plain, zlib or LZMA packed);
// false with why for anything that is no whole movie.
bool libraryScriptBlocks(const std::vector<uint8_t>& file, std::vector<LibraryScriptBlock>& blocks, std::string& why);

class QELRuntime {
public:
    // The process-wide object, made on first use.
    static QELRuntime& instance();

    // The runtime takes the platform player and the application directory.
    // The highest root SWF version accepted is 17 until the descriptor says.
    void start(CTPlayer& player, const std::string& applicationDirectory);
    CTPlayer* player() const { return player_; }
    const std::string& applicationDirectory() const { return applicationDirectory_; }

    // The descriptor file read through script File, FileStream and XML; the
    // application's id, version and descriptor published on the native
    // application, with the content folder. False with the reason.
    bool initApplicationInfo(const std::string& descriptorPath, const std::string& contentDirectory,
                             std::string& error);
    const std::string& applicationId() const { return applicationId_; }
    // The application's first window (the stage's `nativeWindow`) with the
    // start's options and this title.
    bool createInitialWindow(const std::string& title);

    // The SWF version of an "app:" URL's file (its fourth byte after an
    // "FWS", "CWS" or "ZWS" signature); false, `version` untouched, for any
    // other URL, a missing file, a short read, another signature or 0.
    bool readAppSwfVersion(const std::string& url, int32_t& version) const;
    // False when the root movie is newer than maxSwfVersion; otherwise the
    // player's API version is lowered to what the movie's version and the
    // descriptor's namespace allow, and true.
    bool applyRootSwfVersion(const std::string& url, int32_t namespaceApiVersion);
    // The version applyRootSwfVersion last read (maxSwfVersion when unreadable).
    int32_t rootSwfVersion() const { return rootSwfVersion_; }

    int32_t maxSwfVersion() const { return maxSwfVersion_; }
    void setMaxSwfVersion(int32_t v) { maxSwfVersion_ = v; }

    // The extensions the descriptor lists (`ids`, in its order), from the
    // bundle's extensions folder: for each one whose descriptor has this
    // platform's entry, the library movie's script blocks queued to run in
    // the root content's domain and the extension's record made (its native
    // library is opened when script first makes a context). What each
    // loaded extension was, for the event log: "<id> <platform> <library>".
    std::vector<std::string> loadExtensions(const std::string& bundleDir, const std::vector<std::string>& ids,
                                            bool hideSymbols);
    // The configuration's preload movies ("PreloadSwf", "PreloadRobotSwf"),
    // in list order: each local movie's script blocks run in the root
    // content's domain before its own (its display list is not kept). A
    // path that is not local is refused; the lines for the trace output of
    // refused and missing paths are answered.
    std::vector<std::string> loadPreloadMovies(const std::vector<std::string>& paths);

    // The runtime ends with the player: a later start begins afresh.
    void reset();

private:
    CTPlayer* player_ = nullptr;
    std::string applicationDirectory_;
    std::string applicationId_;
    int32_t maxSwfVersion_ = 17;
    int32_t rootSwfVersion_ = 0;
    // A root SWF newer than maxSwfVersion is refused (never set here).
    bool allowNewerSwf_ = false;
};

} // namespace qelapp
