#pragma once
// MP4, F4V and MOV files (ISO base media boxes) for a file play: the movie
// box with its tracks and sample tables, one flat index of the samples of
// the tracks this stream plays in decode order, and the FLV-style tags the
// stream consumes: sound and picture tags, the synthesised "onMetaData" and
// one "onTextData" per timed-text sample.
//
// The parser reads the whole movie box from memory. Every count is checked
// against the box it stands in before anything is allocated, so a file gets
// at most a few times its own size in tables.
#include "media/FlvReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qelmedia {

struct Mp4Font {
    int id = 0;
    std::string name;
};

struct Mp4SampleEntry {
    uint32_t format = 0;
    int channels = 0, sampleSize = 0;
    double sampleRate = 0;
    int width = 0, height = 0;
    int64_t configPosition = 0;
    int32_t configSize = 0;
    bool mp3 = false; // 'mp4a' whose decoder config names MPEG audio layer 3
    // Timed-text defaults.
    uint32_t displayFlags = 0, backgroundColor = 0, textColor = 0;
    int horizontalJustification = 0, verticalJustification = 0;
    int top = 0, left = 0, bottom = 0, right = 0;
    int startChar = 0, endChar = 0, fontId = 0, faceStyleFlags = 0, fontSize = 0;
    std::vector<Mp4Font> fonts;
};

struct Mp4ChunkRun {
    int64_t firstChunk = 0; // 0-based
    uint32_t samplesPerChunk = 0;
    uint32_t descriptionIndex = 0;
};

struct Mp4SyncPoint {
    uint32_t sampleNumber = 0; // 1-based
    int64_t time = -1;         // track units, once the index is built
    int64_t offset = 0;
};

struct Mp4Track {
    bool isVideo = false, isAudio = false, isText = false, supported = false;
    int32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    int requiredBoxes = 0;
    uint32_t seenBoxes = 0; // boxes read once per track
    std::vector<Mp4SampleEntry> entries;
    std::vector<Mp4ChunkRun> chunkRuns;
    std::vector<uint32_t> sampleSizes;
    std::vector<int64_t> chunkOffsets;
    std::vector<std::pair<uint32_t, uint32_t>> timeToSample;       // count, delta
    std::vector<std::pair<uint32_t, int32_t>> compositionOffsets;  // count, offset
    std::vector<Mp4SyncPoint> syncPoints;
    uint32_t timescale = 0;
    int64_t duration = 0;
    int language = 0;
    int avcProfile = 0, avcLevel = 0, aacObjectType = 0;
    int displayWidth = 0, displayHeight = 0;

    // Complete, played, and with chunks.
    bool takesPart() const { return requiredBoxes == 6 && supported && !chunkOffsets.empty(); }
};

struct Mp4Tag {
    uint32_t key = 0;
    int kind = 0; // 0 implicit, 1 text, 13 JPEG, 14 PNG, 21 integer
    std::vector<int32_t> numbers;
    std::string text;
    std::vector<uint8_t> blob;
    int language = 0;
};

struct Mp4Chapter {
    int64_t time = 0; // movie timescale units
    std::string title;
};

struct Mp4DownloadInfo {
    uint32_t rate = 0, initialDelay = 0;
};

// Record types of the index.
enum Mp4RecordType : uint8_t {
    kMp4Skip = 0, kMp4Amf0 = 1, kMp4Amf3 = 2, kMp4Vp6 = 3, kMp4Vp6Alpha = 4, kMp4AvcNalu = 5,
    kMp4AvcConfig = 6, kMp4AvcEnd = 7, kMp4Mp3 = 8, kMp4AacConfig = 9, kMp4AacRaw = 10, kMp4Text = 11,
    kMp4Image = 12,
};

struct Mp4SampleRecord {
    int64_t offset = 0;
    int32_t time = 0; // ms
    uint32_t size = 0;
    int32_t compositionOffset = 0;
    uint8_t type = 0;
    uint8_t track = 0;
    uint8_t syncKind = 0; // 0 none, 1 key frame (or AVC configuration), 2 other sync
};

// Reads n bytes at a file offset; false when they have not arrived.
using Mp4ReadAt = std::function<bool(int64_t pos, uint8_t* out, size_t n)>;

// The first 8 bytes of an MP4/F4V/MOV file.
bool looksLikeMp4(const uint8_t* data, size_t length);

class Mp4Parser {
public:
    enum class Result { kNeedMore, kOk, kInvalid, kUnsupported };
    static constexpr int kMaxTracks = 64;
    static constexpr int kMaxTags = 256;
    static constexpr int64_t kMaxSamples = 16777216;

    // Reads the boxes of the bytes so far (fileSize: the whole file's size,
    // -1 while unknown). kNeedMore: the movie box is not all there yet;
    // kUnsupported: more tracks or samples than a stream plays.
    Result parse(const uint8_t* data, size_t available, int64_t fileSize);
    // The same over a reader of the first `available` bytes: only the boxes
    // it parses are read.
    Result parse(const Mp4ReadAt& read, int64_t available, int64_t fileSize);
    // The most of one box read at once (a bigger movie box is not played).
    static constexpr int64_t kMaxWindow = int64_t(512) << 20;

    std::vector<Mp4Track> tracks;
    std::vector<Mp4Tag> tags;
    std::vector<Mp4Chapter> chapters;
    std::vector<Mp4DownloadInfo> downloadInfo;
    uint32_t movieTimescale = 0;
    int64_t moovPosition = 0;
    int64_t fileSize = -1;
    int64_t totalSamples = 0;
    int videoTrack = -1, audioTrack = -1;
    int audioKind = 0; // 8 MP3, 10 AAC
    bool hasAvc = false, hasVideo = false, hasData = false, hasText = false, hasImage = false;

private:
    struct Cursor;
    bool invalid_ = false;
    int64_t available_ = 0;
    bool moovSeen_ = false;
    bool mvhdSeen_ = false;
    bool pdinSeen_ = false;
    bool unsupported_ = false;
    Mp4SampleEntry* entry_ = nullptr;
    int entryTrack_ = -1;
    void reset();
    Result outcome() const;
    void level(Cursor& c, int64_t end, int depth, bool top);
    void box(Cursor& c, uint32_t type, int64_t payload, int64_t end, int depth);
    Mp4Track* trackBox(uint32_t bit);
    void sampleDescriptions(Cursor& c, Mp4Track& t, int64_t end, int depth);
    void aacConfig(Cursor& c, int64_t end);
    void items(Cursor& c, int64_t end);
    void countSamples();
};

// The samples of the taking-part tracks in decode order, with the AVC and
// AAC configuration and end records; fills the sync points' times.
std::vector<Mp4SampleRecord> buildMp4Index(Mp4Parser& parser);

// The record a seek to t ms resumes from, or -1 when t is past the last.
long findMp4SeekRecord(const std::vector<Mp4SampleRecord>& records, double t, bool hadVideo);

// Script-data payloads (AMF0, as an FLV script tag carries them). With
// `amf3` (the stream's consumer reads AMF3 data) images go as AMF3 byte
// arrays; without, cover images are 0 and image samples carry only the
// track.
std::vector<uint8_t> buildMp4MetaData(const Mp4Parser& parser, bool amf3);
std::vector<uint8_t> buildMp4TextData(const Mp4Parser& parser, int track, const uint8_t* sample, size_t length);
std::vector<uint8_t> buildMp4ImageData(const Mp4Parser& parser, int track, const uint8_t* sample, size_t length,
                                       bool amf3);
std::vector<uint8_t> buildMp4XmpData(const std::string& xmp);

// Finds the XMP packet of a file: a top-level 'uuid' box of the XMP type
// before the moov box, or among the 'uuid' boxes straight after it. Called
// again as more of the file arrives until `done`.
struct Mp4XmpScanner {
    bool done = false, found = false;
    std::string xmp;
    void scan(const uint8_t* data, size_t available, int64_t fileSize);
    void scan(const Mp4ReadAt& read, int64_t available, int64_t fileSize);
};

// The tag for one record whose bytes are `bytes` (false for a record that
// gives none); video carries the video track's display size.
bool packageMp4Record(const Mp4Parser& parser, const Mp4SampleRecord& r, const uint8_t* bytes, FlvTag& out,
                      bool amf3);

} // namespace qelmedia
