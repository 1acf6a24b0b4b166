/*
 * Takes a movie's bytes as they arrive, builds an uncompressed buffer and keeps the character,
 * export and font tables. dataReceived parses chunks as a movie, converts a streamed sound into
 * one, or collects them until streamEnded can recognise an image or sound and build a movie from
 * it. parseHeaderAndStart, takeBody and parseMovieHeader extend the buffer and the frame count,
 * and framesArrived starts playback; status_ stops the parsing after a failure. Loads can be held
 * until permission is given. Movies that borrow characters are linked both ways, so that a movie
 * being destroyed can withdraw its records.
 */
#include "player/movie/ScriptPlayer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "player/movie/CharacterDef.h"
#include "player/movie/MovieDecompressor.h"
#include "player/movie/MovieHost.h"
#include "player/movie/MovieSignatures.h"
#include "player/movie/SObject.h"
#include "player/movie/SyntheticMovie.h"

namespace coreplayer {

namespace {

// Buffers above this are reserved address space, committed page by page as
// the movie arrives: a header may announce far more than ever comes.
constexpr size_t kMappedBufferThreshold = size_t(16) << 20;

// Folds ASCII capitals alone, so names compare without regard to case; exports are stored and
// looked up under this key. Null becomes the empty key.
std::string foldKey(const char* name) {
    std::string k(name ? name : "");
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}

} // namespace

ScriptPlayer::ScriptPlayer(MovieHost* host) : ScriptThread(host, this) {}

// The host and the mixer are told while the characters and the bytes still exist. unlinkImports
// comes before any record is deleted, because importing movies follow their aliases into these
// records to drop them. The buffer goes last, after the reader has let go of it.
ScriptPlayer::~ScriptPlayer() {
    if (MovieHost* h = host()) {
        h->forgetTimelinesOf(this);
        h->movieDestroyed(this);
        // Sounds still playing read the movie's bytes, which go now.
        if (MovieSoundMixer* mixer = h->soundMixer()) mixer->stopSoundsOfMovie(this);
    }
    unlinkImports();
    clearDefinitions();
    // clearDefinitions leaves the dictionary of a script-VM movie alone, so what remains is freed
    // here, released characters included.
    for (CharacterDef*& head : dictionary_) {
        while (head) {
            CharacterDef* next = head->next;
            delete head;
            head = next;
        }
    }
    for (CharacterDef* c : privateCharacters_) delete c;
    privateCharacters_.clear();
    reader_.detach();
    releaseBuffer();
}

void ScriptPlayer::releaseBuffer() {
    if (!buffer_) return;
    // munmap needs the size the range was mapped with, so bufferSize_ must stay as allocateBuffer
    // set it. Clearing the members makes a second call do nothing.
    if (bufferMapped_)
        munmap(buffer_, bufferSize_);
    else
        delete[] buffer_;
    buffer_ = nullptr;
    bufferSize_ = 0;
    bufferMapped_ = false;
}

bool ScriptPlayer::allBytesPresent() const {
    // fileLength_ is negative until the header is read. A compressed movie must also have its
    // decompressor finished, until loadCompleted drops the decompressor; from then on the byte
    // count alone decides.
    return fileLength_ >= 0 && bytesInBuffer_ >= fileLength_ && (!decompressor_ || decompressor_->finished());
}

bool ScriptPlayer::hasError(MovieError e) const {
    for (const MovieDiagnostic& d : diagnostics_)
        if (d.error == e) return true;
    return false;
}

void ScriptPlayer::report(MovieError e, std::string message, bool fatal) {
    // A hostile movie could repeat one fault without end: keep the list short.
    if (diagnostics_.size() < 64) diagnostics_.push_back({e, std::move(message)});
    // The limit of 64 bounds the list, not the effect: a fatal error past it still invalidates the
    // content.
    if (fatal && host_) host_->setContentInvalid();
}

void ScriptPlayer::fail(int16_t status, MovieError e, std::string message) {
    status_ = status;
    report(e, std::move(message), false);
    decompressor_.reset();
}

// ---------------------------------------------------------------------------
// Chunk intake

void ScriptPlayer::dataReceived(const uint8_t* bytes, int32_t length, bool /*firstOfTopLevel*/) {
    if (!bytes || length < 1) return;
    // Held bytes are not counted yet: releaseHeld sends them through here again, and
    // bytesReceived_ grows then.
    if (holding_) {
        held_.insert(held_.end(), bytes, bytes + length);
        return;
    }
    bytesReceived_ += length;
    if (loadTarget_ != LoadTarget::Movie) {
        textData_.insert(textData_.end(), bytes, bytes + length);
        if (host_) host_->loadProgress(this, bytesReceived_, bytesTotal_);
        return;
    }
    if (contentKind_ == kMp3Stream) {
        convertMp3Stream(bytes, length);
        framesArrived();
        if (host_) host_->loadProgress(this, bytesReceived_, bytesTotal_);
        return;
    }
    // A first chunk that shows its signature goes to the parser directly, with no copy in sniff_.
    // A signature split over chunks is caught by classifySniffData.
    if (sniff_.empty() && (isSWFSignature(bytes, length) || isXmlPrefix(bytes, length))) contentKind_ = kSwf;
    if (contentKind_ == kSwf) {
        parseHeaderAndStart(bytes, length);
        framesArrived();
    } else {
        appendSniffData(bytes, length);
        classifySniffData();
    }
    if (host_) host_->loadProgress(this, bytesReceived_, bytesTotal_);
}

void ScriptPlayer::appendSniffData(const uint8_t* bytes, int32_t length) {
    // The announced total is used as a reservation just below 64 MiB; beyond that the vector grows
    // with the data that really comes.
    if (sniff_.empty() && bytesTotal_ > length && bytesTotal_ < (64 << 20)) sniff_.reserve(bytesTotal_);
    sniff_.insert(sniff_.end(), bytes, bytes + length);
}

void ScriptPlayer::convertMp3Stream(const uint8_t* bytes, int32_t length) {
    if (!mp3Stream_) mp3Stream_ = std::make_unique<Mp3StreamConverter>(contextVersion_);
    std::vector<uint8_t> movie = mp3Stream_->convert(bytes, length);
    if (movie.empty()) return;
    parseHeaderAndStart(movie.data(), static_cast<int32_t>(movie.size()));
    // Set after the parse, because reading the movie header overwrites msPerFrame_ with the
    // header's rate.
    if (mp3Stream_->frames() > 0) msPerFrame_ = mp3Stream_->msPerFrame();
}

void ScriptPlayer::classifySniffData() {
    const uint8_t* p = sniff_.data();
    const int32_t n = static_cast<int32_t>(sniff_.size());
    if (contentKind_ != kUnknown) return;
    if (isSWFSignature(p, n) || isXmlPrefix(p, n)) {
        contentKind_ = kSwf;
        std::vector<uint8_t> held;
        held.swap(sniff_);
        parseHeaderAndStart(held.data(), n);
        framesArrived();
        return;
    }
    // The movie's own version decides, or the context's while none is known: JPEG is recognised in
    // any version, the other image kinds from version 8.
    const int v = version_ ? version_ : contextVersion_;
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xD8)
        contentKind_ = kJpeg;
    else if (v >= 8 && isPNGSignature(p, n))
        contentKind_ = kPng;
    else if (v >= 8 && isGIFSignature(p, n))
        contentKind_ = kGif;
    else if (v >= 8 && isJPEGXRSignature(p, n))
        contentKind_ = kJpegXr;
}

void ScriptPlayer::streamEnded() {
    // While held, the end is noted and replayed by releaseHeld after the bytes; otherwise
    // streamDone_ lets the work below run once.
    if (holding_) {
        streamEndHeld_ = true;
        return;
    }
    if (streamDone_) return;
    if (loadTarget_ != LoadTarget::Movie) {
        // Data is not content: completion hands it over as it is.
        streamDone_ = true;
        return;
    }
    streamDone_ = true;
    if (contentKind_ == kSwf && status_ == kStatusOk) {
        if (fileLength_ < 0) {
            fail(kStatusBadHeader, MovieError::TruncatedHeader,
                 "the stream ended after " + std::to_string(headerCount_) + " of the 8 header bytes");
        } else if (bytesInBuffer_ < fileLength_) {
            // A Loader's movie cut short plays the frames that came whole
            // (none when its first did not: no content); the player's own
            // movie cut short fails the content.
            report(MovieError::TruncatedMovie,
                   "the movie ended after " + std::to_string(bytesInBuffer_) + " of the " +
                       std::to_string(fileLength_) + " bytes its header announces",
                   !contained_);
        }
    } else if (contentKind_ == kUnknown && !sniff_.empty()) {
        // Too short to classify while it arrived: the whole data decides.
        classifySniffData();
    }
    if (contentKind_ == kUnknown && bytesReceived_ > 0)
        report(MovieError::UnknownContent, "the data is neither a movie nor an image", false);
    if (contentKind_ == kMp3) {
        std::vector<uint8_t> sound;
        sound.swap(sniff_);
        // The sound becomes a complete movie in memory, fed to the same parser as a downloaded
        // one. contentKind_ stays kMp3, which loadCompleted allows for.
        std::vector<uint8_t> movie =
            buildSyntheticSoundMovie(sound.data(), static_cast<int32_t>(sound.size()), contextVersion_);
        if (!movie.empty()) {
            parseHeaderAndStart(movie.data(), static_cast<int32_t>(movie.size()));
            framesArrived();
        }
    }
    if (contentKind_ == kJpeg || contentKind_ == kPng || contentKind_ == kGif || contentKind_ == kJpegXr) {
        // A whole image becomes a one-frame movie that shows it.
        const SyntheticImage type = contentKind_ == kJpeg  ? SyntheticImage::Jpeg
                                    : contentKind_ == kPng ? SyntheticImage::Png
                                    : contentKind_ == kGif ? SyntheticImage::Gif
                                                           : SyntheticImage::JpegXr;
        std::vector<uint8_t> image;
        image.swap(sniff_);
        std::vector<uint8_t> movie = buildSyntheticImageMovie(type, image.data(), static_cast<int32_t>(image.size()),
                                                              contextVersion_, forLoader_, deblocking_);
        if (movie.empty()) {
            report(MovieError::UnknownContent, "the image's header cannot be read", false);
        } else {
            parseHeaderAndStart(movie.data(), static_cast<int32_t>(movie.size()));
            framesArrived();
        }
    }
}

void ScriptPlayer::loadCompleted(bool ok, int version) {
    // A success waits for releaseHeld; a failure goes on at once and drops the held bytes.
    if (holding_ && ok) {
        completionPending_ = true;
        return;
    }
    holding_ = false;
    held_.clear();
    if (loadTarget_ != LoadTarget::Movie) {
        finishDataLoad(ok, version < 0 ? contextVersion_ : version);
        return;
    }
    if (!streamDone_) streamEnded();
    // Without the decompressor, allBytesPresent no longer waits for the end of the compressed
    // stream.
    decompressor_.reset();
    if (contentKind_ == kMp3Stream) {
        std::vector<uint8_t> end = mp3Stream_ ? mp3Stream_->finish() : std::vector<uint8_t>();
        mp3Stream_.reset();
        if (end.empty()) {
            report(MovieError::UnknownContent, "the streamed sound holds no MP3 frame", false);
        } else if (buffer_ && status_ == kStatusOk) {
            // The final piece is appended like the earlier ones. It must come before fileLength_
            // is lowered, which until now was the reserved maximum that gives takeBody its room.
            parseHeaderAndStart(end.data(), static_cast<int32_t>(end.size()));
            // The movie is whole now: its length is what was written.
            fileLength_ = bytesInBuffer_;
            // The header's length field gets the real size in little-endian order: 70000 is
            // 0x00011170 and is stored as 70 11 01 00.
            for (int i = 0; i < 4; ++i) buffer_[4 + i] = static_cast<uint8_t>(fileLength_ >> (8 * i));
            parseMovieHeader();
            framesArrived();
        }
    }
    // Images and sounds keep their own kind after conversion, so for them a parsed movie header
    // shows that a movie was made.
    const bool isMovie = contentKind_ == kSwf || (movieHeaderRead_ && contentKind_ != kUnknown);
    if (ok && status_ == kStatusOk && isMovie) {
        if (levelMovie_) {
            runLevelTags();
        } else if (started_) {
            dispatchClipEvent(kEventData);
        }
        // framesArrived sends the load event when the movie starts; one that completes without
        // starting gets it here.
        if (!started_ && !(flags_ & kLoadEventDone)) dispatchClipEvent(kEventLoad);
        complete_ = true;
    }
    if (host_) host_->loadCompleted(this, ok && status_ == kStatusOk && isMovie);
}

void ScriptPlayer::runLevelTags() {
    // The flag stops a nested run, should a tag lead back here while tags are running. INT32_MAX
    // lies beyond any real frame, so it sets no limit.
    if (!levelMovie_ || levelTagsRunning_) return;
    levelTagsRunning_ = true;
    runTagsToFrame(INT32_MAX);
    levelTagsRunning_ = false;
}

void ScriptPlayer::setLoadTarget(LoadTarget kind, std::string target) {
    loadTarget_ = kind;
    loadTargetPath_ = std::move(target);
}

void ScriptPlayer::startHolding() {
    holding_ = true;
    completionPending_ = false;
    streamEndHeld_ = false;
    held_.clear();
}

void ScriptPlayer::releaseHeld(bool allowed) {
    if (!holding_) return;
    // Cleared first, or the replay below would be held again. The order matches a live load:
    // bytes, end of stream, completion.
    holding_ = false;
    std::vector<uint8_t> held;
    held.swap(held_);
    if (complete_) return;
    if (!allowed) {
        report(MovieError::AbortedByPlayer, "the load of " + url_ + " was not permitted", false);
        loadCompleted(false);
        return;
    }
    if (!held.empty()) dataReceived(held.data(), static_cast<int32_t>(held.size()), true);
    // A pending completion implies the end, so streamEnded runs even when no end was noted.
    if (streamEndHeld_ || completionPending_) {
        streamEndHeld_ = false;
        streamEnded();
    }
    if (completionPending_) {
        completionPending_ = false;
        loadCompleted(true);
    }
}

int ScriptPlayer::levelOfTarget(std::string_view target) {
    constexpr std::string_view kLevel = "_level";
    // One to nine digits must follow the word, which keeps the number within int: "_LEVEL12" gives
    // 12, while "_level" and "_level1a" give -1.
    if (target.size() <= kLevel.size() || target.size() > kLevel.size() + 9) return -1;
    for (size_t i = 0; i < kLevel.size(); ++i) {
        char c = target[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != kLevel[i]) return -1;
    }
    int level = 0;
    for (size_t i = kLevel.size(); i < target.size(); ++i) {
        if (target[i] < '0' || target[i] > '9') return -1;
        level = level * 10 + (target[i] - '0');
    }
    return level;
}

namespace {

// Picks one to four bytes by the size of c: U+20AC takes three, E2 82 AC. Values above 0x10FFFF
// must not be passed; utf16ToUtf8 cannot produce them.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 63));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 63));
        out += static_cast<char>(0x80 | (c & 63));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 63));
        out += static_cast<char>(0x80 | ((c >> 6) & 63));
        out += static_cast<char>(0x80 | (c & 63));
    }
}

// UTF-16 units to UTF-8; a unit pair left unfinished and lone surrogates
// become U+FFFD, a last odd byte is dropped, a NUL ends the text.
std::string utf16ToUtf8(const uint8_t* p, size_t n, bool bigEndian) {
    std::string out;
    out.reserve(n);
    auto unit = [&](size_t i) -> uint32_t {
        return bigEndian ? (uint32_t(p[i]) << 8 | p[i + 1]) : (uint32_t(p[i + 1]) << 8 | p[i]);
    };
    for (size_t i = 0; i + 1 < n; i += 2) {
        uint32_t c = unit(i);
        if (c == 0) break;
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step
        // consumes the second unit. When no low surrogate follows, just the first unit is replaced
        // and the next is decoded by itself. A high surrogate with no full unit after it falls to
        // the branch below.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < n) {
            uint32_t d = unit(i + 2);
            if (d >= 0xDC00 && d < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
                i += 2;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

} // namespace

std::optional<std::string> ScriptPlayer::decodeTextData() const {
    const uint8_t* p = textData_.data();
    const size_t n = textData_.size();
    if (n == 0) return std::nullopt;
    // A byte-order mark picks the encoding and is dropped. Data with no mark is passed on byte for
    // byte, with no check that it is UTF-8.
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return std::string(p + 3, p + n);
    if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE)))
        return utf16ToUtf8(p + 2, n - 2, p[0] == 0xFE);
    return std::string(p, p + n);
}

void ScriptPlayer::finishDataLoad(bool ok, int version) {
    std::optional<std::string> text;
    // A failed or empty load leaves text unset, which is different from an empty string:
    // dataLoaded is called either way, variablesLoaded just with text.
    if (ok && !textData_.empty()) {
        if (version < 6) {
            // Older content reads the bytes as a C string.
            const auto* end = static_cast<const uint8_t*>(std::memchr(textData_.data(), 0, textData_.size()));
            // For "a=1", a NUL and "b=2" the result is "a=1"; without a NUL the vector's size ends
            // the text, since the bytes need not have a terminator.
            text = std::string(reinterpret_cast<const char*>(textData_.data()),
                               end ? static_cast<size_t>(end - textData_.data()) : textData_.size());
        } else {
            text = decodeTextData();
        }
    }
    complete_ = true;
    // Swapping with a temporary frees the memory, where clear would keep the capacity.
    std::vector<uint8_t>().swap(textData_);
    const LoadTarget kind = loadTarget_;
    std::string target;
    target.swap(loadTargetPath_);
    if (!host_) return;
    if (kind == LoadTarget::Data) host_->dataLoaded(this, text);
    else if (ok && text) host_->variablesLoaded(this, target, *text);
}

// The buffer is sized once from the header and keeps its address, so block and string pointers
// into it stay valid as data arrives. If the allocation fails, buffer_ stays null and
// releaseBuffer has nothing to free.
bool ScriptPlayer::allocateBuffer() {
    bufferSize_ = static_cast<size_t>(fileLength_) + 1;
    if (bufferSize_ > kMappedBufferThreshold) {
        void* p = mmap(nullptr, bufferSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return false;
        buffer_ = static_cast<uint8_t*>(p);
        bufferMapped_ = true;
    } else {
        buffer_ = new (std::nothrow) uint8_t[bufferSize_];
        if (!buffer_) return false;
    }
    std::memcpy(buffer_, header_, 8);
    bytesInBuffer_ = 8;
    reader_.attach(buffer_, 8, 8);
    return true;
}

void ScriptPlayer::parseHeaderAndStart(const uint8_t* bytes, int32_t length) {
    if (status_ != kStatusOk || length <= 0) return;
    // The header may be split over chunks: after 5 bytes, a chunk of 10 gives 3 to the header and
    // leaves 7 for the body. A negative fileLength_ marks the header as still open.
    while (fileLength_ < 0 && length > 0) {
        int32_t n = std::min(8 - headerCount_, length);
        std::memcpy(header_ + headerCount_, bytes, n);
        headerCount_ += n;
        bytes += n;
        length -= n;
        if (headerCount_ < 8) return;
        decompressor_.reset();
        if (header_[2] != 'S' || header_[1] != 'W' || (header_[0] != 'F' && header_[0] != 'C' && header_[0] != 'Z'))
            return fail(kStatusBadHeader, MovieError::BadSignature, "not a movie: the signature is not FWS, CWS or ZWS");
        version_ = header_[3];
        if (version_ == 0) return fail(kStatusBadHeader, MovieError::BadVersion, "the movie's version byte is 0");
        const uint32_t declared = static_cast<uint32_t>(header_[4]) | static_cast<uint32_t>(header_[5]) << 8 |
                                  static_cast<uint32_t>(header_[6]) << 16 | static_cast<uint32_t>(header_[7]) << 24;
        // A streamed sound's movie announces no length: it grows as the
        // sound arrives, in place, within a reserved range.
        if (declared == 0 && contentKind_ == kMp3Stream) fileLength_ = kMaxStreamSoundMovie;
        else if (declared < 8 || declared > kMaxFileLength)
            return fail(kStatusBadHeader, MovieError::BadFileLength,
                        "the header's file length " + std::to_string(declared) + " is impossible");
        else fileLength_ = declared;
        if (header_[0] == 'C') decompressor_ = std::make_unique<MovieDecompressor>(MovieDecompressor::kZlib);
        if (header_[0] == 'Z') decompressor_ = std::make_unique<MovieDecompressor>(MovieDecompressor::kLzma);
        if (!allocateBuffer()) {
            fileLength_ = -1;
            return fail(kStatusNoMemory, MovieError::OutOfMemory, "no memory for a movie of " + std::to_string(declared) + " bytes");
        }
    }
    if (length > 0) takeBody(bytes, length);
    if (status_ != kStatusOk) return;
    if (!headerDone_ && !readFirstTagHeader()) return;
    parseMovieHeader();
}

void ScriptPlayer::takeBody(const uint8_t* bytes, int32_t length) {
    // Output is bounded by the declared length: plain bytes beyond it are dropped, and the
    // decompressor gets the same limit.
    const uint32_t room = static_cast<uint32_t>(fileLength_ - bytesInBuffer_);
    uint8_t* out = buffer_ + bytesInBuffer_;
    if (decompressor_) {
        uint32_t produced = 0;
        bool ok;
        if (decompressor_->kind() == MovieDecompressor::kZlib) {
            ok = decompressor_->inflateStep(bytes, static_cast<uint32_t>(length), out, room, &produced);
            if (!ok) return fail(kStatusDecompress, MovieError::CorruptZlib, "the zlib body of the movie is corrupt");
        } else {
            if (version_ < 13)
                return fail(kStatusDecompress, MovieError::LzmaVersion,
                            "an LZMA movie needs version 13 or later, not " + std::to_string(version_));
            // The LZMA header can also arrive in pieces. What it takes is removed from the chunk,
            // and decoding starts when it is complete and bytes remain.
            uint32_t taken = decompressor_->collectLzmaHeader(bytes, static_cast<uint32_t>(length));
            bytes += taken;
            length -= static_cast<int32_t>(taken);
            if (!decompressor_->lzmaHeaderComplete() || length == 0) return;
            ok = decompressor_->lzmaStep(bytes, static_cast<uint32_t>(length), out, room, &produced);
            if (!ok) return fail(kStatusDecompress, MovieError::CorruptLzma, "the LZMA body of the movie is corrupt");
        }
        // The buffer now holds plain data, so its signature is changed to that of an uncompressed
        // movie.
        buffer_[0] = 'F';
        bytesInBuffer_ += static_cast<int32_t>(produced);
    } else {
        uint32_t n = std::min(static_cast<uint32_t>(length), room);
        std::memcpy(out, bytes, n);
        bytesInBuffer_ += static_cast<int32_t>(n);
    }
    // Readers share this block, so this assignment makes the new bytes visible to them.
    if (reader_.block()) reader_.block()->length = bytesInBuffer_;
}

bool ScriptPlayer::readFirstTagHeader() {
    // 35 bytes are enough for the 8 header bytes, a rectangle with the widest fields (5 + 4 * 31 =
    // 129 bits, 17 bytes), rate and count (4) and a long tag header (6). A shorter movie goes on
    // when it is whole.
    if (bytesInBuffer_ < 35 && !allBytesPresent()) return false;
    SWFStream r;
    r.attachAt(reader_, 8, bytesInBuffer_);
    SRECT rect;
    r.readRect(rect);
    if (r.error()) {
        if (allBytesPresent()) fail(kStatusBadHeader, MovieError::TruncatedHeader, "the movie header is cut short");
        return false;
    }
    if (bytesInBuffer_ - r.position() < 10 && !allBytesPresent()) return false;
    r.skipBytes(4);
    const int32_t headerAt = r.position();
    int32_t tagLength = 0;
    int code = r.readTagHeader(bytesInBuffer_, &tagLength);
    if (code == SWFStream::kTagBad) return false;
    if (code == SWFStream::kTagIncomplete) {
        // An incomplete first tag matters just when its code is 69, as 69 << 6 = 0x1140: its
        // attributes must be waited for. With any other code there are none to read, and the
        // header can be settled.
        if (headerAt + 2 <= bytesInBuffer_ && !allBytesPresent()) {
            uint16_t word = static_cast<uint16_t>(buffer_[headerAt] | buffer_[headerAt + 1] << 8);
            if ((word & 0xFFC0) == 0x1140) return false;
        }
    } else if (code == 69 && tagLength >= 4) {
        attributes_ = r.readU32();
        if ((attributes_ & 0x08) && !scriptVMBlocked_) {
            isAS3_ = true;
            // Script-VM code in a version 8 or older movie is not to be trusted.
            if (version_ <= 8) report(MovieError::BadTagData, "script-VM attributes in a version " + std::to_string(version_) + " movie", true);
        }
    }
    // Checked after the attributes, since they decide whether the movie is a legacy one.
    if (legacyRefused_ && !isAS3_) {
        fail(kStatusRefused, MovieError::LegacyRefused, "a legacy movie where its loader refuses legacy content");
        return false;
    }
    attributes_ |= 0x20;
    headerDone_ = true;
    return true;
}

void ScriptPlayer::parseMovieHeader() {
    if (status_ != kStatusOk || !buffer_) return;
    // The header is read once; later calls go on to countFrames. A read error while data is still
    // coming is not a failure: the next chunk tries again.
    if (!movieHeaderRead_ && (bytesInBuffer_ > 20 || allBytesPresent())) {
        SWFStream r;
        r.attachAt(reader_, 8, bytesInBuffer_);
        SRECT rect;
        r.readRect(rect);
        uint16_t rate = r.readU16();
        uint16_t count = r.readU16();
        if (r.error()) {
            if (allBytesPresent()) fail(kStatusBadHeader, MovieError::TruncatedHeader, "the movie header is cut short");
            return;
        }
        frameRect_ = rect;
        // The rate is 8.8 fixed point: 0x1800 is 24 frames a second, about 41.7 ms a frame. A rate
        // of 0 gives 1 ms, avoiding a division by zero.
        frameRate_ = rate / 256.0;
        msPerFrame_ = rate ? 1000.0 / frameRate_ : 1.0;
        frameCount_ = count;
        firstTag_ = scanPosition_ = r.position();
        reader_.setPosition(firstTag_);
        currentFrame_ = -1;
        currentLabel_ = nullptr;
        movieHeaderRead_ = true;
    }
    if (movieHeaderRead_) countFrames();
}

void ScriptPlayer::countFrames() {
    if (framesLoaded_ == kAllFramesLoaded && framesInFile_ >= 0) return;
    SWFStream r;
    r.attachAt(reader_, scanPosition_, bytesInBuffer_);
    const bool whole = allBytesPresent();
    int32_t& shown = framesScanned_;
    for (;;) {
        // scanPosition_ moves past a tag once the tag is complete, so the scan resumes there with
        // the next chunk and does not count a frame twice.
        r.setPosition(scanPosition_);
        int32_t tagLength = 0;
        int code = r.readTagHeader(bytesInBuffer_, &tagLength);
        if (code == SWFStream::kTagBad) {
            report(MovieError::BadTagHeader, "a tag header at " + std::to_string(scanPosition_) + " is invalid", true);
            framesInFile_ = shown;
            break;
        }
        if (code == SWFStream::kTagIncomplete) {
            // At the end of a whole movie, leftover bytes mean a cut tag; none left means that the
            // end tag is absent, which is accepted.
            if (whole) {
                if (scanPosition_ < bytesInBuffer_)
                    report(MovieError::TagPastEnd,
                           "the tag at " + std::to_string(scanPosition_) + " runs past the end of the movie",
                           !contained_);
                framesInFile_ = shown;
            }
            break;
        }
        scanPosition_ = r.end();
        // Code 1 closes a frame and code 0 ends the movie, whatever bytes follow.
        if (code == 1) {
            ++shown;
            if (framesLoaded_ < kAllFramesLoaded) ++framesLoaded_;
        }
        if (code == 0) {
            framesInFile_ = shown;
            break;
        }
    }
    if (!whole) return;
    framesLoaded_ = kAllFramesLoaded;
    // A streamed sound's frame count is a placeholder.
    if (framesInFile_ >= 0 && framesInFile_ != frameCount_ && contentKind_ == kMp3Stream) frameCount_ = framesInFile_;
    if (framesInFile_ >= 0 && framesInFile_ != frameCount_ && !hasError(MovieError::FrameCountMismatch)) {
        report(MovieError::FrameCountMismatch,
               "the header counts " + std::to_string(frameCount_) + " frames, the movie holds " +
                   std::to_string(framesInFile_),
               false);
        // The tags are the truth: loops and rewinds follow them.
        frameCount_ = framesInFile_;
    }
}

void ScriptPlayer::framesArrived() {
    // A goto that waited for data is retried with the frame it wanted, unless the timeline is
    // playing.
    if (flags_ & kDataMissing) {
        clearFlags(kDataMissing);
        if (!(flags_ & kPlaying)) gotoFrame(pendingFrame_);
    }
    if (started_ || status_ != kStatusOk || !movieHeaderRead_) return;
    // A negative framesLoaded_ means that no first frame is complete yet, so the start waits
    // unless the movie is whole.
    if (framesLoaded_ < 0 && !allBytesPresent()) return;
    // Set before the seek, so a nested call during it cannot start the movie again.
    started_ = true;
    seekFrame(0, true);
    if (!(flags_ & kLoadEventDone)) dispatchClipEvent(kEventLoad);
    if (host_) host_->movieStarted(this);
}

bool ScriptPlayer::getFrameSize(int32_t* width, int32_t* height) const {
    // Both outputs stay untouched on failure. Twips are divided by 20 with the remainder dropped:
    // 8010 twips give 400 pixels.
    if (status_ != kStatusOk || !movieHeaderRead_) return false;
    *width = (frameRect_.xmax - frameRect_.xmin) / 20;
    *height = (frameRect_.ymax - frameRect_.ymin) / 20;
    return true;
}

// ---------------------------------------------------------------------------
// Dictionary

CharacterDef* ScriptPlayer::nextInChain(CharacterDef* c) { return c->next; }

CharacterDef* ScriptPlayer::findInChains(uint16_t id) const {
    // The low seven bits pick one of 128 chains: id 300 is in chain 44. The released chain 128 is
    // out of reach of this mask.
    for (CharacterDef* c = dictionary_[id & 127]; c; c = c->next)
        if (c->id == id) return c;
    return nullptr;
}

CharacterDef* ScriptPlayer::findOwnCharacter(uint16_t id) {
    // An alias is returned as it is; findCharacter follows it to the record.
    if (index_) return index_[id];
    return findInChains(id);
}

CharacterDef* ScriptPlayer::findCharacter(uint16_t id) {
    CharacterDef* c = findOwnCharacter(id);
    return c ? c->resolved() : nullptr;
}

CharacterDef* ScriptPlayer::createCharacter(uint16_t id, int32_t tagPosition) {
    if (CharacterDef* existing = findOwnCharacter(id)) {
        // Reading the same tag again, as after a rewind, is no duplicate. A real duplicate is
        // reported once per tag position, and the first definition stays.
        if (existing->tagPosition != tagPosition && duplicateTags_.insert(tagPosition).second)
            report(MovieError::DuplicateCharacter, "character id " + std::to_string(id) + " is defined twice", false);
        return nullptr;
    }
    auto* c = new (std::nothrow) CharacterDef(this, id, kCharShape, 0);
    if (!c) return nullptr;
    c->tagPosition = tagPosition;
    c->next = dictionary_[id & 127];
    dictionary_[id & 127] = c;
    // Past the threshold a table with one slot per 16-bit id replaces the chain walk. The chains
    // are still kept up to date, so if the table cannot be allocated, lookups go on through them
    // and the next new character tries again.
    if (index_) {
        index_[id] = c;
    } else if (++characterCount_ > kIndexThreshold) {
        index_.reset(new (std::nothrow) CharacterDef*[65536]());
        if (index_)
            for (int chain = 0; chain < 128; ++chain)
                for (CharacterDef* r = dictionary_[chain]; r; r = r->next)
                    if (!index_[r->id]) index_[r->id] = r;
    }
    return c;
}

CharacterDef* ScriptPlayer::createPrivateCharacter(uint16_t id, int32_t kind, uint16_t tag) {
    // Private characters are outside the dictionary, so their ids may repeat those of tags; they
    // live until the movie is destroyed.
    auto* c = new CharacterDef(this, id, kind, tag);
    privateCharacters_.push_back(c);
    return c;
}

void ScriptPlayer::releaseCharacter(uint16_t id, bool free) {
    CharacterDef** link = &dictionary_[id & 127];
    while (*link && (*link)->id != id) link = &(*link)->next;
    CharacterDef* c = *link;
    if (!c) return;
    *link = c->next;
    if (index_) index_[id] = nullptr;
    if (c->kind == kCharSound && host_ && host_->soundMixer()) host_->soundMixer()->stopChannelsOfSound(c);
    // With free set the record is deleted at once: no object or alias may still lead to it.
    if (free) {
        delete c;
        return;
    }
    // Objects may still show it: it stays alive on the released chain.
    if (c->kind == kCharBitmap) c->kindData.bitmap.store = nullptr;
    c->id = kReleasedCharacterId;
    c->next = dictionary_[128];
    dictionary_[128] = c;
}

void ScriptPlayer::clearDefinitions() {
    if (!isAS3_) {
        index_.reset();
        characterCount_ = 0;
        for (CharacterDef*& head : dictionary_) {
            while (head) {
                CharacterDef* next = head->next;
                if (head->kind == kCharSound && host_ && host_->soundMixer())
                    host_->soundMixer()->stopChannelsOfSound(head);
                delete head;
                head = next;
            }
        }
    }
    decompressor_.reset();
    // These tables hold plain pointers and would be left pointing at the characters just deleted.
    exports_.clear();
    importedFrom_.clear();
    fonts_.clear();
    fonts4_.clear();
    reader_.setPosition(firstTag_);
    currentFrame_ = -1;
    currentLabel_ = nullptr;
    clearFlags(kEndReached);
    jpegTables_ = nullptr;
    jpegTablesLength_ = 0;
}

// ---------------------------------------------------------------------------
// Exports and imports

void ScriptPlayer::setExport(const char* name, CharacterDef* character) {
    std::string key = foldKey(name);
    // A name of ours may lead to a character of the movie we imported it
    // from: that character keeps its own movie's export name (ours would
    // go with our table).
    auto ours = [this](const CharacterDef* c) { return c && c->player == this; };
    auto it = exports_.find(key);
    // The character that loses the name also loses exportName, which points into this table.
    if (it != exports_.end() && it->second != character && ours(it->second)) it->second->exportName = nullptr;
    auto& slot = exports_[key];
    slot = character;
    // exportName borrows the text of the stored key, not of the local one, so it is valid as long
    // as the entry is.
    if (ours(character)) character->exportName = exports_.find(key)->first.c_str();
}

CharacterDef* ScriptPlayer::findExport(const char* name, int nesting) {
    // The nesting limit ends the search when movies import from one another in a circle. The order
    // is the movie's own exports, then its sources from version 6, then the parent movie.
    if (!name || nesting > kMaxImportNesting) return nullptr;
    auto it = exports_.find(foldKey(name));
    if (it != exports_.end() && it->second) return it->second;
    if (version_ >= 6) {
        for (ScriptPlayer* source : importedFrom_)
            if (source != this)
                if (CharacterDef* c = source->findExport(name, nesting + 1)) return c;
    }
    if (parentMovie_ && parentMovie_ != this) return parentMovie_->findExport(name, nesting + 1);
    return nullptr;
}

bool ScriptPlayer::isImportSourceReady(int nesting) {
    if (!complete_ || status_ != kStatusOk || nesting > kMaxImportNesting) return false;
    return checkImportsReady();
}

void ScriptPlayer::unlinkImports() {
    // Both sides of the link are undone: owners forget this movie, and its users are told. The
    // user set is swapped out first so that the loop runs over a private copy.
    for (ScriptPlayer* owner : usesRecordsOf_) owner->usedBy_.erase(this);
    usesRecordsOf_.clear();
    std::set<ScriptPlayer*> users;
    users.swap(usedBy_);
    for (ScriptPlayer* user : users) user->exporterGone(this);
}

void ScriptPlayer::useRecordsOf(ScriptPlayer* owner) {
    if (!owner || owner == this) return;
    // The two sets mirror each other and must change together, or a movie would go away without
    // its users being told.
    usesRecordsOf_.insert(owner);
    owner->usedBy_.insert(this);
}

void ScriptPlayer::exporterGone(ScriptPlayer* exporter) {
    importedFrom_.erase(exporter);
    usesRecordsOf_.erase(exporter);
    auto fromExporter = [exporter](const CharacterDef* c) { return c && c->player == exporter; };
    // What the host shows of the exporter's characters for this movie goes
    // with them, while the aliases still lead there.
    if (host_) host_->movieCharactersGone(this, exporter);
    // Aliases into the exporter no longer resolve.
    forEachCharacter([&](CharacterDef* c) {
        // An alias may lead through others: the walk goes on until a link points into the exporter
        // and cuts that one, even when it belongs to another movie's alias. The limit of 64 steps
        // ends a circle.
        for (int guard = 0; c && c->kind == kCharAlias && guard < 64; ++guard) {
            if (fromExporter(c->aliasOf)) {
                c->aliasOf = nullptr;
                break;
            }
            c = c->aliasOf;
        }
    });
    for (auto it = exports_.begin(); it != exports_.end();) {
        if (fromExporter(it->second)) it = exports_.erase(it);
        else ++it;
    }
    for (auto* table : {&fonts_, &fonts4_})
        for (auto it = table->begin(); it != table->end();) {
            if (fromExporter(it->second)) it = table->erase(it);
            else ++it;
        }
}

void ScriptPlayer::removeObjectsOf(SObject* root, const ScriptPlayer* owner) {
    if (!root || !owner) return;
    std::vector<SObject*> todo{root};
    while (!todo.empty()) {
        SObject* parent = todo.back();
        todo.pop_back();
        // slot is the link that leads to the child. Removing a child rewrites the link and leaves
        // slot in place, so the next sibling is tested without being skipped.
        for (SObject** slot = &parent->firstChild; *slot;) {
            SObject* child = *slot;
            CharacterDef* c = child->character;
            if (c && c->player == owner) {
                *slot = child->nextSibling;
                child->nextSibling = nullptr;
                child->setParent(nullptr);
                parent->invalidateChildList();
                parent->markChanged(SObject::kChangeGeneral);
                delete child;
                continue;
            }
            todo.push_back(child);
            slot = &child->nextSibling;
        }
    }
}

void ScriptPlayer::resolveImportsChecked(ScriptPlayer* exporter) {
    if (!exporter || importPermissionPending_) return;
    if (version_ > 5 && host_) {
        // Negative means that the answer comes later through importPermission, 0 refuses, and a
        // positive value goes ahead. Movies up to version 5 are not asked about.
        int answer = host_->authorizeImport(this, exporter);
        if (answer < 0) {
            importPermissionPending_ = true;
            return;
        }
        if (answer == 0) {
            refuseImport(exporter);
            return;
        }
    }
    resolveImports(exporter, true);
}

void ScriptPlayer::importPermission(bool allowed) {
    if (!importPermissionPending_) return;
    importPermissionPending_ = false;
    ScriptPlayer* exporter = host_ && importLevel_ >= 0 ? host_->importSource(importLevel_) : nullptr;
    if (!exporter) return;
    if (allowed) resolveImports(exporter, true);
    else refuseImport(exporter);
}

void ScriptPlayer::refuseImport(ScriptPlayer* exporter) {
    report(MovieError::ImportRefused, url_ + " may not import the assets of " + exporter->url_, false);
    importLevel_ = -1;
    importPosition_ = 0;
    importTagCode_ = 0;
    // The timeline goes on without the assets.
    if (host_) host_->releaseHeldActions(this);
}

void ScriptPlayer::resolveImports(ScriptPlayer* exporter, bool resolveNames) {
    if (!exporter) return;
    if (exporter->isAS3_ != isAS3_) {
        // The import stays recorded: the timeline waits on. Its loader
        // information hears it once, as soon as there is one.
        if (crossWorldImportAt_ != importPosition_) {
            crossWorldImportAt_ = importPosition_;
            crossWorldTold_ = false;
            report(MovieError::MissingExport,
                   "a script-VM movie and an older movie cannot share assets (" + url_ + ", " + exporter->url_ + ")",
                   false);
        }
        if (MovieScriptHost* script = host_ ? host_->scriptHost() : nullptr; script && !crossWorldTold_)
            crossWorldTold_ = script->importAcrossScriptWorlds(this, exporter);
        return;
    }
    if (host_) host_->releaseHeldActions(this);
    if (resolveNames && importPosition_ > 0 && buffer_) {
        SWFStream r;
        // The names are those of the tag: a list cut short reads nothing
        // of the tags after it.
        const int32_t end = importEnd_ > importPosition_ && importEnd_ <= bytesInBuffer_ ? importEnd_ : bytesInBuffer_;
        r.attachAt(reader_, importPosition_, end);
        r.skipStringChecked();
        // ImportAssets2 carries two reserved bytes after its URL.
        if (importTagCode_ == 71) r.skipBytes(2);
        uint16_t count = r.readU16();
        // A count that could not be read must not be used, so the loop is skipped; the recorded
        // import is still cleared below.
        if (r.error()) count = 0;
        for (uint16_t i = 0; i < count; ++i) {
            uint16_t id = r.readU16();
            std::unique_ptr<char[]> name = r.readStringCopy();
            if (r.error() || !name) {
                report(MovieError::BadTagData, "the import list of " + url_ + " is cut short", true);
                break;
            }
            // An id that is already defined keeps its character, so a repeated import adds
            // nothing.
            if (findOwnCharacter(id)) continue;
            CharacterDef* exported = exporter->findExport(name.get());
            if (!exported || !exported->player) {
                report(MovieError::MissingExport,
                       "\"" + std::string(name.get()) + "\" is not exported by " + exporter->url_, false);
                continue;
            }
            CharacterDef* alias = createCharacter(id);
            if (!alias) continue;
            alias->kind = kCharAlias;
            alias->tag = static_cast<uint16_t>(importTagCode_);
            alias->aliasOf = exported;
            ScriptPlayer* source = exported->player;
            // True for the first character taken from this source, so its init actions are queued
            // once.
            bool first = importedFrom_.insert(source).second;
            // The record an alias ends at may belong to a movie further down.
            useRecordsOf(source);
            if (CharacterDef* end = exported->resolved()) useRecordsOf(end->player);
            if (first && version_ >= 6 && host_ && source->buffer_) {
                // The source's init actions run before anything of the importer.
                SWFStream s;
                s.attachAt(source->reader_, source->firstTag_, source->bytesInBuffer_);
                for (;;) {
                    int code = s.readTagHeader(source->bytesInBuffer_);
                    if (code == SWFStream::kTagBad) {
                        report(MovieError::BadTagHeader, "a tag header of " + source->url_ + " is invalid", true);
                        break;
                    }
                    if (code <= 0) break;
                    // The body of tag 59 begins with a two-byte sprite id; the actions follow, and
                    // their offset is passed on as well.
                    if (code == 59 && s.end() - s.position() >= 2)
                        host_->queueActions(0, this, source->buffer_ + s.position() + 2, s.end() - s.position() - 2,
                                            s.position() + 2);
                    s.setPosition(s.end());
                }
            }
            // The alias is exported under the same name, so a movie that imports from this one
            // finds it without going to the source.
            if (version_ >= 6) setExport(name.get(), alias);
        }
    }
    importLevel_ = -1;
    importPosition_ = 0;
    importTagCode_ = 0;
}

// ---------------------------------------------------------------------------
// Fonts

void ScriptPlayer::registerFont(bool font4Table, int style, const char* name, int32_t nameLength, CharacterDef* font) {
    // The key's first character encodes the style: style 1 gives 0x21, so a font named "Ab" is
    // stored as "!Ab". Style bits outside 0x43 are ignored.
    std::string key(1, static_cast<char>(0x20 + (style & 0x43)));
    key.append(name, static_cast<size_t>(nameLength));
    // A name may end in NULs inside its length byte.
    while (key.size() > 1 && key.back() == '\0') key.pop_back();
    auto& table = font4Table ? fonts4_ : fonts_;
    table.emplace(key, font); // the first font under a key keeps it
}

CharacterDef* ScriptPlayer::findEmbeddedFont(const char* name, int style, bool useFont4Table, bool allowFallback,
                                             int nesting) {
    if (!name || nesting > kMaxImportNesting) return nullptr;
    // Each row starts with the requested style and lists the substitutes in order: for style 1 the
    // search tries 1, 0, 3, 2.
    static const int kOrder[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 0, 3, 1}, {3, 0, 1, 2}};
    const int base = style & 3;
    const int extra = useFont4Table ? 0 : (style & 0x40);
    const bool fallback = allowFallback && version_ >= 9;
    auto& table = useFont4Table ? fonts4_ : fonts_;
    for (int i = 0; i < (fallback ? 4 : 1); ++i) {
        std::string key(1, static_cast<char>(0x20 + (kOrder[base][i] | extra)));
        // name is read up to its NUL, which matches keys stored with trailing NULs removed.
        key += name;
        auto it = table.find(key);
        if (it != table.end()) return it->second;
    }
    // The sources are searched after this movie's table, fallback styles included, so a substitute
    // here wins over an exact match in a source.
    if (version_ >= 9)
        for (ScriptPlayer* source : importedFrom_)
            if (source != this)
                if (CharacterDef* c = source->findEmbeddedFont(name, style, useFont4Table, allowFallback, nesting + 1))
                    return c;
    return nullptr;
}

} // namespace coreplayer
