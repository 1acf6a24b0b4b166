#pragma once
// One loaded movie: its main timeline plus the loading state (chunk intake,
// header, decompression, frames loaded), the character dictionary and the
// export, import and font tables.
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "player/movie/ScriptThread.h"
#include "render/raster/Geometry.h"
#include "text/Saffron.h"

namespace coreplayer {

struct CharacterDef;
class MovieDecompressor;
class Mp3StreamConverter;

// What went wrong with a movie's data, for the host's messages and tests.
enum class MovieError {
    None,
    TruncatedHeader,    // the stream ended inside the 8-byte file header
    BadSignature,       // not "FWS", "CWS" or "ZWS"
    BadVersion,         // version byte 0
    BadFileLength,      // below 8 or beyond the largest movie
    TruncatedMovie,     // the stream ended before the header's file length
    CorruptZlib,
    CorruptLzma,
    LzmaVersion,        // ZWS below version 13
    OutOfMemory,
    TagPastEnd,         // a tag's length runs past the movie
    BadTagHeader,
    FrameCountMismatch, // the header's frame count differs from the frames in the file
    DuplicateCharacter, // a second definition of an id (ignored)
    MissingExport,      // an imported name the exporter does not export
    BadTagData,         // a handler read past its tag
    AbortedByPlayer,
    UnknownContent,     // neither a movie nor an image or sound this player reads
    ImportRefused,      // the exporter's security does not let this movie take its assets
    LegacyRefused,      // a legacy movie where its loader refuses legacy content
};

struct MovieDiagnostic {
    MovieError error;
    std::string message;
};

class ScriptPlayer : public ScriptThread {
public:
    // status values
    static constexpr int16_t kStatusOk = 0;
    static constexpr int16_t kStatusBadHeader = -1;
    static constexpr int16_t kStatusNoMemory = -2;
    static constexpr int16_t kStatusDecompress = -4;
    static constexpr int16_t kStatusRefused = -5;
    // contentKind values
    enum ContentKind : int32_t { kUnknown = 0, kSwf = 1, kJpeg = 2, kMp3 = 4, kMp3Stream = 8, kPng = 16, kGif = 32, kJpegXr = 64 };
    static constexpr int32_t kAllFramesLoaded = 16000;
    // The largest file length accepted from a header.
    static constexpr int64_t kMaxFileLength = 0x7FFFFFF0;
    static constexpr int kMaxImportNesting = 32;

    explicit ScriptPlayer(MovieHost* host);
    ~ScriptPlayer() override;

    // Loading (main thread). Chunks of a URL stream in arrival order.
    void dataReceived(const uint8_t* bytes, int32_t length, bool firstOfTopLevel = false);
    void setBytesTotal(int32_t n) { bytesTotal_ = n; }
    // The stream has delivered everything; completion follows.
    void streamEnded();
    // version: the SWF version that decodes a data load's text (-1: the
    // version of the content that asked, setImageContext).
    void loadCompleted(bool ok, int version = -1);

    // Who hears how the load ended: a movie load (the default), a data object
    // (LoadVars, XML: the text or nothing), or variables for a clip or a
    // level (the target path).
    enum class LoadTarget { Movie, Data, Variables };
    void setLoadTarget(LoadTarget kind, std::string target = std::string());
    LoadTarget loadTarget() const { return loadTarget_; }
    // Data, the stream's end and completion wait for a permission decision.
    void startHolding();
    bool holding() const { return holding_; }
    void releaseHeld(bool allowed);
    // The text of a data load: the bytes after a UTF-8 mark, UTF-16 of either
    // order after its mark converted to UTF-8, else the bytes as they are;
    // none when there are none.
    std::optional<std::string> decodeTextData() const;
    // The level a variables target names ("_level" and digits), else -1.
    static int levelOfTarget(std::string_view target);
    // Takes SWF bytes (downloaded or synthetic).
    void parseHeaderAndStart(const uint8_t* bytes, int32_t length);
    void parseMovieHeader();
    void framesArrived();

    // Header facts.
    int16_t loadStatus() const { return status_; }
    int32_t contentKind() const { return contentKind_; }
    int version() const { return version_; }
    // The movie's anti-aliasing switch, level and CSM tables (TextRenderer).
    MovieTextRendering textRendering;
    int getSWFVersion() const { return version_ ? version_ : 17; }
    bool caseSensitive() const { return version_ > 6; }
    bool isAS3() const { return isAS3_; }
    uint32_t attributes() const { return attributes_; }
    int64_t fileLength() const { return fileLength_; }
    int32_t bytesInBuffer() const { return bytesInBuffer_; }
    int64_t bytesReceived() const { return bytesReceived_; }
    int32_t bytesTotal() const { return bytesTotal_; }
    bool headerRead() const { return movieHeaderRead_; }
    // The whole file is here (a compressed body has also reached its end).
    bool allBytesPresent() const;
    int32_t framesLoaded() const { return framesLoaded_; }
    int32_t framesInFile() const { return framesInFile_; }
    const SRECT& frameRect() const { return frameRect_; }
    double frameRate() const { return frameRate_; }
    double msPerFrame() const { return msPerFrame_; }
    bool getFrameSize(int32_t* width, int32_t* height) const;
    bool isCompressed() const { return header_[0] == 'C' || header_[0] == 'Z'; }
    const uint8_t* data() const { return buffer_; }
    bool started() const { return started_; }
    bool complete() const { return complete_; }
    const uint8_t* debugId() const { return debugId_; }

    // Level movies run definition tags only on their own timeline.
    void setLevelMovie(bool on) { levelMovie_ = on; }
    // A level movie runs its tags to its end (those after an import that
    // waited, once the import is resolved); not again from inside the run.
    void runLevelTags();
    bool levelMovie() const { return levelMovie_; }
    void setUrl(const std::string& url) { url_ = url; }
    const std::string& url() const { return url_; }
    void setSoundsDisabled(bool on) { soundsDisabled_ = on; }
    // A movie a script Loader brought in: one cut short (its data, or a tag
    // of it) ends there and is the Loader's failure, not the player's
    // content's.
    void setContained(bool on) { contained_ = on; }
    bool contained() const { return contained_; }
    // A movie loaded into a legacy clip or level runs no script-VM code: it
    // stays a legacy movie whatever its FileAttributes say.
    void setScriptVMBlocked(bool on) { scriptVMBlocked_ = on; }
    // A movie read only for its assets (an import library) hands none of
    // its script-VM code to the script side; it stays a script-VM movie.
    void setCodeWithheld(bool on) { codeWithheld_ = on; }
    bool codeWithheld() const { return codeWithheld_; }
    // The loader of this movie takes no legacy movie: one whose first tag
    // does not declare script-VM code stops there, before any of its frames.
    void setLegacyRefused(bool on) { legacyRefused_ = on; }
    bool legacyRefused() const { return hasError(MovieError::LegacyRefused); }
    // An image load: the SWF version of the content that asked for it, and
    // whether a script Loader asked (its deblocking filter value).
    void setImageContext(int contentVersion, bool forLoader, double deblocking = 0) {
        contextVersion_ = contentVersion;
        forLoader_ = forLoader;
        deblocking_ = deblocking;
    }
    bool soundsDisabled() const { return soundsDisabled_; }
    // A sound load: the whole MP3 becomes a movie of one sound character
    // when the stream ends; a streamed one becomes, frame by frame as it
    // arrives, a movie of stream-sound blocks.
    void setSoundLoad(bool streaming = false) { contentKind_ = streaming ? kMp3Stream : kMp3; }
    // A movie loaded by script runs its code in a code context of its own
    // (-1: the player's movie context) and names its own document class.
    void setScriptContext(int32_t index) { scriptContext_ = index; }
    int32_t scriptContext() const { return scriptContext_; }
    void setDocumentClass(const std::string& name) { documentClass_ = name; }
    const std::string& documentClass() const { return documentClass_; }

    // Errors and warnings met so far (the first fatal one stops the load).
    const std::vector<MovieDiagnostic>& diagnostics() const { return diagnostics_; }
    MovieError firstError() const { return diagnostics_.empty() ? MovieError::None : diagnostics_.front().error; }
    bool hasError(MovieError e) const;
    void report(MovieError e, std::string message, bool fatal);

    // Dictionary.
    // Null when the id is defined already (a second definition never replaces
    // the first); tagPosition tells a replayed tag from a real duplicate.
    CharacterDef* createCharacter(uint16_t id, int32_t tagPosition = -1);
    CharacterDef* findCharacter(uint16_t id);
    // The record at an id without following aliases.
    CharacterDef* findOwnCharacter(uint16_t id);
    // The same through the hash chains alone (the index is a fast path of it).
    CharacterDef* findInChains(uint16_t id) const;
    void releaseCharacter(uint16_t id, bool free);
    // A record owned by the movie outside the dictionary (bitmap shapes, roots of clips).
    CharacterDef* createPrivateCharacter(uint16_t id, int32_t kind, uint16_t tag);
    template <class F> void forEachCharacter(F&& f) {
        for (CharacterDef* head : dictionary_)
            for (CharacterDef* c = head; c; c = nextInChain(c)) f(c);
    }

    // Exports and imports.
    CharacterDef* findExport(const char* name, int nesting = 0);
    void setExport(const char* name, CharacterDef* character);
    void resolveImports(ScriptPlayer* exporter, bool resolveNames);
    bool isImportSourceReady(int nesting = 0);
    bool importPending() const { return importLevel_ >= 0; }
    // Imports of SWF 6 and later movies ask the host first; a pending answer
    // arrives here.
    void resolveImportsChecked(ScriptPlayer* exporter);
    bool importPermissionPending() const { return importPermissionPending_; }
    void importPermission(bool allowed);
    const std::set<ScriptPlayer*>& importedFrom() const { return importedFrom_; }
    // The movies whose characters this one shows through imports, and those
    // that show this one's: a movie that goes takes its characters out of
    // its importers.
    const std::set<ScriptPlayer*>& recordsUsedFrom() const { return usesRecordsOf_; }
    const std::set<ScriptPlayer*>& importers() const { return usedBy_; }
    // Deletes the objects of a tree that show characters of the owner movie
    // (for a host whose importer's objects show a movie that goes).
    static void removeObjectsOf(SObject* root, const ScriptPlayer* owner);
    void setParentMovie(ScriptPlayer* parent) { parentMovie_ = parent; }

    // Fonts by name and style (bold 0x01, italic 0x02, 0x40 small/ShiftJIS).
    CharacterDef* findEmbeddedFont(const char* name, int style, bool useFont4Table, bool allowFallback, int nesting = 0);
    void registerFont(bool font4Table, int style, const char* name, int32_t nameLength, CharacterDef* font);
    // The registered fonts by key (style byte, then name): the ordinary
    // table or the DefineFont4 one.
    const std::map<std::string, CharacterDef*>& fontTable(bool font4Table) const { return font4Table ? fonts4_ : fonts_; }

    // JPEGTables body (the first one of the movie).
    const uint8_t* jpegTables() const { return jpegTables_; }
    int32_t jpegTablesLength() const { return jpegTablesLength_; }

    void clearDefinitions();

private:
    friend class ScriptThread;
    static CharacterDef* nextInChain(CharacterDef* c);

    void appendSniffData(const uint8_t* bytes, int32_t length);
    void convertMp3Stream(const uint8_t* bytes, int32_t length);
    void classifySniffData();
    bool allocateBuffer();
    void takeBody(const uint8_t* bytes, int32_t length);
    bool readFirstTagHeader();
    void countFrames();
    void fail(int16_t status, MovieError e, std::string message);
    void releaseBuffer();
    // Ends the import links both ways; the importers of this movie let go
    // of everything they took from it.
    void unlinkImports();
    void useRecordsOf(ScriptPlayer* owner);
    void exporterGone(ScriptPlayer* exporter);

    // Loading state.
    int32_t contentKind_ = kUnknown;
    std::string url_;
    int64_t fileLength_ = -1;
    int32_t headerCount_ = 0;
    uint8_t header_[8] = {};
    bool movieHeaderRead_ = false;
    uint32_t attributes_ = 0;
    bool headerDone_ = false;
    int32_t framesLoaded_ = -1;
    int32_t framesInFile_ = -1;
    int32_t framesScanned_ = 0; // ShowFrame tags counted so far
    int32_t scanPosition_ = 0;
    SRECT frameRect_{0, 1440, 0, 1440};
    double frameRate_ = 0;
    double msPerFrame_ = 1.0;
    std::vector<uint8_t> sniff_;
    int32_t bytesTotal_ = 0;
    int64_t bytesReceived_ = 0;
    int version_ = 0;
    std::unique_ptr<MovieDecompressor> decompressor_;
    std::unique_ptr<Mp3StreamConverter> mp3Stream_;
    // The reserved size of a streamed sound's movie, which grows in place.
    static constexpr int64_t kMaxStreamSoundMovie = int64_t(1) << 30;
    bool isAS3_ = false;
    bool started_ = false;
    bool complete_ = false;
    bool levelMovie_ = false;
    bool levelTagsRunning_ = false;
    bool soundsDisabled_ = false;
    bool contained_ = false;
    bool scriptVMBlocked_ = false;
    bool codeWithheld_ = false;
    bool legacyRefused_ = false;
    bool streamDone_ = false;
    int contextVersion_ = 17;
    int32_t scriptContext_ = -1;
    std::string documentClass_;
    bool forLoader_ = false;
    double deblocking_ = 0;
    uint8_t* buffer_ = nullptr;
    size_t bufferSize_ = 0;
    bool bufferMapped_ = false;
    int32_t bytesInBuffer_ = 0;
    uint8_t debugId_[16] = {};
    const uint8_t* jpegTables_ = nullptr;
    int32_t jpegTablesLength_ = 0;
    std::vector<MovieDiagnostic> diagnostics_;
    std::set<int32_t> duplicateTags_; // second definitions already reported

    // Dictionary: 128 chains by the id's low 7 bits, the 129th for released records.
    CharacterDef* dictionary_[129] = {};
    std::vector<CharacterDef*> privateCharacters_;
    // Past this many records an id-indexed table answers lookups: a long
    // chain walk per definition made large movies quadratic.
    static constexpr int32_t kIndexThreshold = 256;
    int32_t characterCount_ = 0;
    std::unique_ptr<CharacterDef*[]> index_;
    std::map<std::string, CharacterDef*> exports_; // keys folded to lower case
    std::set<ScriptPlayer*> importedFrom_;
    std::set<ScriptPlayer*> usesRecordsOf_, usedBy_;
    std::map<std::string, CharacterDef*> fonts_, fonts4_;

    // Pending ImportAssets: the exporter's level and the tag's URL position.
    int32_t importLevel_ = -1;
    int32_t importPosition_ = 0;
    int32_t importTagCode_ = 0;
    int32_t importEnd_ = 0; // the end of the pending import tag's body
    bool importPermissionPending_ = false;
    // The pending import found the exporter of the other script world;
    // whether the importer's loader information has heard it.
    int32_t crossWorldImportAt_ = -1;
    bool crossWorldTold_ = false;
    void refuseImport(ScriptPlayer* exporter);

    // Data loads and held data.
    void finishDataLoad(bool ok, int version);
    LoadTarget loadTarget_ = LoadTarget::Movie;
    std::string loadTargetPath_;
    std::vector<uint8_t> textData_;
    bool holding_ = false;
    bool completionPending_ = false;
    bool streamEndHeld_ = false;
    std::vector<uint8_t> held_;
};

} // namespace coreplayer
