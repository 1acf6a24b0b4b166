/*
 * Plays one timeline of a SWF movie, either the main one or a sprite's, by reading its tags in
 * order and acting on them. A host tick enters through advanceFrame, a script jump through
 * gotoFrame or play; both go through seekFrame and runTagsToFrame to doTag, which handles one tag
 * at a time. ShowFrame tags raise currentFrame_, and that is what ends the loop in runTagsToFrame.
 * The flags, the reader position and status_ are shared by all these steps, and a nonzero status_
 * blocks further seeking until reset. Stream sound and bytecode blocks are tied to the same tag
 * walk: jumps restart the stream, and blocks are decoded when their frame is shown.
 */
#include "player/movie/ScriptThread.h"
#include "player/movie/ActionList.h"
#include "player/movie/ClipActions.h"

#include "player/movie/DisplayHost.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "player/movie/CharacterDef.h"
#include "player/movie/MovieHost.h"
#include "player/movie/PlaceRecord.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"

namespace coreplayer {

// flags_ is assigned before reset(), which sets and clears other bits, so kStreamRestart is still
// set afterwards.
ScriptThread::ScriptThread(MovieHost* host, ScriptPlayer* movie) : host_(host), movie_(movie) {
    flags_ = kStreamRestart;
    reset();
    clearFlags(kLoadEventDone);
    firstAbcTag_ = -1;
    if (host_) host_->registerTimeline(this);
}

// The clip actions are created on first use, so clipActions_ stays null for a clip without any and
// dispatchClipEvent has to test it.
ClipActions& ScriptThread::makeClipActions() {
    if (!clipActions_) {
        clipActions_ = std::make_unique<ClipActions>();
        clipActions_->setOwner(this);
    }
    return *clipActions_;
}

ScriptThread::~ScriptThread() {
    retire();
    reader_.detach();
}

// Drops one node's hold on the timeline. When the count reaches zero a keeper is told and decides
// what follows; without one, an orphaned timeline deletes itself, so a caller must not touch the
// object after this returns.
void ScriptThread::nodeForgetsIt() {
    if (--nodeUsers_ > 0)
        return;
    if (keeper_)
        keeper_->timelineUnused(this);
    else if (orphaned_)
        delete this;
}

// Takes the timeline out of service while the object may live on. The sound stops first, while the
// mixer still knows this timeline. kFrozen then makes seekFrame and advanceFrame return early.
void ScriptThread::retire() {
    stopStreamSound();
    if (host_) {
        if (MovieSoundMixer* mixer = host_->soundMixer()) mixer->removeTimeline(this);
        host_->unregisterTimeline(this);
    }
    setFlags(kFrozen);
    clearFlags(kPlaying | kPlayingAlso);
    rootObject_ = nullptr;
    SObject::noteTreeChanged();
}

void ScriptThread::setRootObject(SObject* object) {
    rootObject_ = object;
    SObject::noteTreeChanged();
}

// Returns to the state before the first tag. Frame -1 means that no frame has been reached, so the
// first ShowFrame leads to frame 0. Setting status_ to 0 is what lets seekFrame work again after
// an error or abort.
void ScriptThread::reset() {
    currentFrame_ = -1;
    currentLabel_ = nullptr;
    clearFlags(kEndReached | kSkipAdvance | kSeeking);
    reader_.detach();
    reader_.setPosition(0);
    stopStreamSound();
    if (soundState_) soundState_->playbackFormat = 11;
    frameCount_ = 0;
    status_ = 0;
    setFlags(kLoop | kPlaying | kPlayingAlso);
}

// A sprite's tags lie inside the movie's data, so its reader gets offsets into that buffer. With
// data at offset 500 and a length of 120, firstTag_ is 500 and spriteEnd_ is 620. A sprite without
// data still gets its root object, but the reader is left as it was.
void ScriptThread::bindSprite(CharacterDef* sprite, SObject* root) {
    spriteCharacter_ = sprite;
    rootObject_ = root;
    SObject::noteTreeChanged();
    if (!sprite || !movie_ || !sprite->data) return;
    const int32_t start = static_cast<int32_t>(sprite->data - movie_->data());
    spriteEnd_ = start + sprite->dataLength;
    reader_.attachAt(movie_->reader(), start, spriteEnd_);
    firstTag_ = start;
    frameCount_ = static_cast<int32_t>(sprite->kindData.sprite.frameCount);
    currentFrame_ = -1;
    currentLabel_ = nullptr;
    clearFlags(kEndReached);
}

bool ScriptThread::isMovieTimeline() const { return movie_ == this; }

// A sprite has a fixed end. The movie's own timeline ends at the bytes received so far, so the
// result can grow between calls and should be asked for again on a later read.
int32_t ScriptThread::dataEnd() const {
    if (spriteEnd_ >= 0) return spriteEnd_;
    return movie_ ? movie_->bytesInBuffer() : 0;
}

void ScriptThread::markContentInvalid(const char* why) {
    if (movie_) movie_->report(MovieError::BadTagData, why, true);
}

// The result tells whether clip actions were queued, not whether the event was dispatched. If the
// caller passes no list, a local one takes the actions and lives only as long as this call.
bool ScriptThread::runConstructEvent(ActionList* list) {
    ActionList own;
    bool queued = false;
    dispatchClipEvent(0x40000, false, 0, &queued, list ? list : &own);
    return queued;
}

// ---------------------------------------------------------------------------
// Playing

void ScriptThread::play(bool rewindAtEnd) {
    setFlags(kStreamRestart);
    // Rewinding applies to a timeline that does not loop and stands on its last frame: with 10
    // frames, that is currentFrame_ 9 or above. The playing flags are set after the seek, so they
    // hold whatever the seek did to them.
    if (rewindAtEnd && !(flags_ & kLoop) && currentFrame_ >= frameCount_ - 1) seekFrame(0, true);
    setFlags(kPlaying | kPlayingAlso);
}

void ScriptThread::stop() {
    clearFlags(kPlaying | kPlayingAlso);
    stopStreamSound();
}

// Frames count from 0 and a negative one is taken as 0. The timeline is stopped before the seek,
// so it rests on the frame it reaches.
void ScriptThread::gotoFrame(int32_t frame) {
    clearFlags(kPlaying | kPlayingAlso);
    stopStreamSound();
    seekFrame(std::max(frame, 0), true);
    // Script content of SWF 9 and older: the timelines of the clip and of
    // everything below it skip their next advance (the frame reached is
    // shown for a whole frame).
    if (movie_ && movie_->isAS3() && movie_->getSWFVersion() <= 9 && rootObject_)
        markSkipNextAdvance(rootObject_, true);
}

// Walks the tree with an explicit stack instead of recursion, so depth costs heap rather than call
// stack. A node is marked only if its thread names it as root. advanceFrame uses up the flag on
// its next call.
void ScriptThread::markSkipNextAdvance(SObject* object, bool descendants) {
    std::vector<SObject*> walk{object};
    while (!walk.empty()) {
        SObject* n = walk.back();
        walk.pop_back();
        if (n->thread && n->thread->rootObject() == n)
            n->thread->setFlags(kSkipAdvance);
        if (descendants)
            for (SObject* c = n->firstChild; c; c = c->nextSibling)
                walk.push_back(c);
    }
}

// Places the root object on first need; seekFrame calls this before any tag runs, because tags
// that place objects need a parent. A root given earlier by bindSprite or setRootObject is kept,
// and kOwnsRoot is set only for one placed here.
bool ScriptThread::ensureRoot() {
    if (rootObject_) return true;
    if (!host_ || !movie_) return false;
    CharacterDef* root = movie_->findCharacter(kMovieRootId);
    if (!root) {
        root = movie_->createCharacter(kMovieRootId);
        if (!root) return false;
        root->kind = kCharMovieRoot;
    }
    PlaceRecord record;
    MATRIX::setIdentity(record.matrix, false);
    ColorTransform::setIdentity(record.colorTransform);
    record.flags = PlaceRecord::kHasCharacter | PlaceRecord::kHasMatrix;
    record.character = root;
    record.depth = depth_;
    // Declared outside the branch because record.name points into this string, which must outlive
    // the placeObject call below.
    std::string name;
    if (movie_->isAS3()) {
        name = "root" + std::to_string(host_->nextRootNumber());
        record.name = name.c_str();
        record.flags |= PlaceRecord::kHasName;
    }
    rootObject_ = host_->placeObject(parentObject_, record);
    SObject::noteTreeChanged();
    if (!rootObject_) return false;
    setFlags(kOwnsRoot);
    return true;
}

// Returns 0 when done, 1 when data is still awaited, 2 when the tags have ended and a negative
// value on failure. advanceFrame relies on these values. With jump false the tags simply run on
// from the current position.
int ScriptThread::seekFrame(int32_t frame, bool jump) {
    if (status_ != 0) return status_;
    if (!movie_ || !host_) return -3;
    if (host_->isAborting()) return status_ = kTagAbort;
    if (!movie_->headerRead()) return 1;
    if (isMovieTimeline() && movie_->levelMovie()) return 0;
    if (flags_ & (kFrozen | kUnloaded)) return 0;
    if (!ensureRoot()) return -2;
    int result;
    if (!jump) {
        result = runTagsToFrame(frame);
    } else if (frame < currentFrame_) {
        // Placed objects cannot be undone tag by tag, so going back replays from the first tag.
        // From frame 8 to 3, currentFrame_ becomes -1, frames 0 to 2 run under kSeeking, and frame
        // 3 then runs normally so that showFrame reports it to the script host.
        reader_.setPosition(firstTag_);
        currentFrame_ = -1;
        currentLabel_ = nullptr;
        clearFlags(kEndReached);
        host_->beginRewind(rootObject_);
        setFlags(kSeeking | kStreamRestart);
        result = runTagsToFrame(frame - 1);
        clearFlags(kSeeking);
        if (result == 0) result = runTagsToFrame(frame);
        // Called whatever the result, so that beginRewind is matched even when the replay ran out
        // of data or failed.
        host_->endRewind(rootObject_);
    } else {
        // Forward jumps need no replay. From frame 2 to 6, frames 3 to 5 run under kSeeking and 6
        // runs normally. If the target is the current frame, neither loop runs a tag.
        setFlags(kSeeking | kStreamRestart);
        result = runTagsToFrame(frame - 1);
        clearFlags(kSeeking);
        if (result == 0) result = runTagsToFrame(frame);
    }
    // The seek's own target is what resumes once the data is there, not the
    // frame before it that the seeking pass stopped in.
    if (result == 1 && (flags_ & kDataMissing)) pendingFrame_ = frame;
    return result;
}

// Runs tags until a ShowFrame has brought currentFrame_ up to the target or doTag returns nonzero.
// A target already reached runs nothing and gives 0. pendingFrame_ records where to resume when a
// stopped timeline lacks data.
int ScriptThread::runTagsToFrame(int32_t frame) {
    int result = 0;
    while (currentFrame_ < frame) {
        result = doTag();
        if (result != 0) break;
    }
    if (result == 1 && (flags_ & kDataMissing)) pendingFrame_ = frame;
    return result;
}

void ScriptThread::advanceFrame(int32_t count, int mode) {
    // The flag costs one whole advance, including the enter-frame event, and is cleared at once so
    // the next advance is a normal one.
    if (flags_ & kSkipAdvance) {
        clearFlags(kSkipAdvance);
        return;
    }
    if (flags_ & (kFrozen | kUnloaded)) return;
    dispatchClipEvent(kEventEnterFrame);
    // Tested after the event, so a stop made while the event was dispatched already holds for this
    // advance. Mode 1 goes on even when stopped.
    if (!(flags_ & kPlaying) && mode != 1) return;
    int result;
    if (mode == 1) {
        int32_t old = currentFrame_;
        // Mode 1 replays the current frame. Raising the number by one makes seekFrame see a
        // backward jump: at frame 4, currentFrame_ becomes 5 and seeking to 4 rebuilds from the
        // first tag. Without it the seek would run no tags.
        currentFrame_ += 1;
        result = seekFrame(old, true);
    } else {
        int32_t target = currentFrame_ + count;
        // Keeps playback behind the download. At frame 4 with a count of 1 the target is 5; if
        // framesLoaded() is 4 it drops to 4, and the advance ends below without moving.
        if (isMovieTimeline() && target > movie_->framesLoaded()) target = movie_->framesLoaded();
        if (target <= currentFrame_) return; // the next frame has not arrived yet
        result = seekFrame(target, false);
    }
    if (result == 1) return;
    if (result < 0) {
        stopStreamSound();
        clearFlags(kPlaying | kPlayingAlso);
    } else if (result == 2) {
        // A timeline that ends on frame 0 has a single frame, so there is nothing to loop through
        // and it stops instead of being rebuilt on each advance.
        if ((flags_ & kLoop) && currentFrame_ != 0) {
            // A loop that goes on is no stop: the stream plays on into its
            // next pass (its feed wraps at the end of the tags), so the pass
            // that ends is heard to its end and the next follows it.
            const bool streamGoesOn = loopStreamSound(currentFrame_ + 1);
            seekFrame(0, true);
            // The seek just made has set kStreamRestart, as any jump does; it must be cleared
            // again or the stream that plays on would be started afresh.
            if (streamGoesOn) clearFlags(kStreamRestart);
        } else {
            stopStreamSound();
            clearFlags(kPlaying | kPlayingAlso);
        }
    }
}

// ---------------------------------------------------------------------------
// Labels, scenes, clip events

int32_t ScriptThread::findLabeledFrame(const char* name, int32_t fromFrame, bool caseSensitive) {
    if (!name) return -1;
    SWFStream r;
    r.attachAt(reader_, firstTag_, dataEnd());
    int32_t frame = 0;
    for (;;) {
        int code = r.readTagHeader(dataEnd());
        if (code == SWFStream::kTagBad) {
            markContentInvalid("a tag header is invalid");
            return -1;
        }
        if (code < 0) return -1;
        if (code == 0) return -1;
        if (code == 1) ++frame;
        if (code == 43 && frame >= fromFrame) {
            const char* label = r.readStringChecked();
            if (label && (caseSensitive ? std::strcmp(label, name) == 0 : strcasecmp(label, name) == 0)) return frame;
        }
        r.setPosition(r.end());
    }
}

// Uses the same frame counting as findLabeledFrame and gives the first label within the frame, or
// null if the frame has none or the tags end before it.
const char* ScriptThread::getFrameLabel(int32_t frame) {
    SWFStream r;
    r.attachAt(reader_, firstTag_, dataEnd());
    int32_t at = 0;
    for (;;) {
        int code = r.readTagHeader(dataEnd());
        if (code <= 0 || at > frame) return nullptr;
        if (code == 1) ++at;
        if (code == 43 && at == frame) return r.readStringChecked();
        r.setPosition(r.end());
    }
}

// Turns a scene name and a frame within it into a timeline frame: a scene starting at 20 with
// frame 5 gives 25. A negative frame means the scene's first one, and -1 means that the scene is
// unknown.
int32_t ScriptThread::frameOfScene(const char* scene, int32_t frameInScene) const {
    if (!sceneData_ || !scene) return -1;
    for (const SceneData::Scene& s : sceneData_->scenes)
        if (s.name == scene) return s.firstFrame + std::max(frameInScene, 0);
    return -1;
}

// Returns 1 if the event was dispatched and 0 if it was dropped. doneEvents_ keeps a
// once-per-frame event from running twice, and the enter-frame event clears it to open a new
// frame. Events outside both masks are ignored.
int ScriptThread::dispatchClipEvent(uint32_t eventBit, bool useOverLabel, int keyCode, bool* queued,
                                    ActionList* list) {
    if (queued) *queued = false;
    if (flags_ & kUnloaded) return 0;
    if (movie_ && movie_->isAS3() && eventBit != kEventLoad && eventBit != kEventData) return 0;
    if (eventBit == kEventEnterFrame) doneEvents_ = 0;
    if (eventBit & kOncePerFrameEvents) {
        if (doneEvents_ & eventBit) return 0;
    } else if (!(eventBit & kRepeatableEvents)) {
        return 0;
    }
    doneEvents_ |= eventBit;
    if (eventBit == kEventLoad) setFlags(kLoadEventDone);
    if (host_) {
        host_->runClipActions(this, eventBit);
        // The test of queued comes last so that the actions are queued even when the caller does
        // not want to know about it.
        if (clipActions_ && clipActions_->queueEventActions(eventBit, keyCode, 0, list, host_) && queued)
            *queued = true;
    }
    if (movie_ && movie_->version() >= 6) {
        // Finds the lowest set bit, which selects the button-like frame label: 0x400 has index 10
        // and leads to "_down". Other indexes have no label. A label that exists moves the clip
        // there through gotoFrame, which also stops it.
        int index = 0;
        while (index < 32 && !(eventBit & (1u << index))) ++index;
        const char* label = nullptr;
        switch (index) {
        case 10: case 15: label = "_down"; break;
        case 11: case 13: label = "_over"; break;
        case 12: case 14: label = "_up"; break;
        case 16: label = useOverLabel ? "_over" : "_up"; break;
        default: break;
        }
        if (label) {
            int32_t frame = findLabeledFrame(label, 0, false);
            if (frame >= 0) gotoFrame(frame);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Tag dispatch

int ScriptThread::doTag() {
    if (flags_ & kEndReached) return kTagEnd;
    if (!movie_) return kTagInvalid;
    if (!checkImportsReady()) {
        // Only a stopped timeline is flagged, because a playing one tries again on its next
        // advance. The flag is what makes the callers store pendingFrame_.
        if (!(flags_ & kPlaying)) setFlags(kDataMissing);
        return kTagWait;
    }
    const int32_t limit = dataEnd();
    int32_t tagLength = 0;
    int code = reader_.readTagHeader(limit, &tagLength);
    if (code == SWFStream::kTagBad) {
        movie_->report(MovieError::BadTagHeader, "a tag header at " + std::to_string(reader_.position()) + " is invalid", true);
        status_ = kTagInvalid;
        return kTagInvalid;
    }
    if (code == SWFStream::kTagIncomplete) {
        // Complete data that still cuts a tag short will never complete it.
        if (spriteEnd_ >= 0 || movie_->allBytesPresent()) {
            if (reader_.position() >= limit) {
                // Tags simply ran out without an End tag.
                setFlags(kEndReached);
                return kTagEnd;
            }
            movie_->report(MovieError::TagPastEnd,
                           "the tag at " + std::to_string(reader_.position()) + " runs past the end of its data",
                           !movie_->contained());
            setFlags(kEndReached);
            return kTagEnd;
        }
        if (!(flags_ & kPlaying)) setFlags(kDataMissing);
        return kTagWait;
    }
    const int32_t tagStart = reader_.tagStart();
    const int32_t tagEnd = reader_.end();
    const bool levelOwn = movie_->levelMovie() && isMovieTimeline();
    bool definition = true;
    switch (code) {
    // The End tag itself still returns status_; it is the next call that sees kEndReached and
    // returns kTagEnd.
    case 0: setFlags(kEndReached); break;
    case 2: case 22: case 32: case 83: defineShape(code); break;
    case 3: movie_->releaseCharacter(reader_.readU16(), false); break;
    case 6: case 20: case 21: case 35: case 36: case 90: defineBits(code); break;
    case 7: case 34: defineButton(code); break;
    case 8: defineJPEGTables(); break;
    case 10: defineFont(); break;
    case 11: case 33: defineText(code); break;
    case 13: case 62: defineFontInfo(code); break;
    case 14: case 1022: defineSound(code); break;
    case 17: case 23: defineButtonExtra(code); break;
    case 37: defineEditText(); break;
    case 39: defineSprite(); break;
    case 46: case 84: defineMorphShape(code); break;
    case 48: case 75: defineFont2(code); break;
    case 56: if (!movie_->isAS3()) exportAssets(); break;
    case 57: if (movie_->version() <= 7) importAssets(code); break;
    case 60: defineVideoStream(); break;
    case 63: readDebugID(); break;
    case 64: enableDebugger(); break;
    case 65: setScriptLimits(); break;
    case 71: importAssets(code); break;
    case 73: defineFontAlignZones(); break;
    case 74: setTextRenderSettings(); break;
    case 78: defineScalingGrid(); break;
    case 85: placeBitmapCharacter(); break;
    case 86: defineSceneAndFrameLabels(); break;
    case 87: defineBinaryData(); break;
    case 91: defineFont4(); break;
    case 93: enableTelemetry(); break;
    default: definition = false; break;
    }
    // In this case showFrame does not run from the tags, so decoding cannot wait for it. The first
    // such tag is noted, and a later SymbolClass tag (76) decodes from there.
    if (!definition && (code == 72 || code == 76 || code == 82) && levelOwn) {
        if (firstAbcTag_ < 0)
            firstAbcTag_ = tagStart;
        else if (code == 76)
            decodeAbc();
    }
    if (!definition && !levelOwn) {
        switch (code) {
        case 1: showFrame(); break;
        case 4: placeObject1(); break;
        case 5: case 28: removeObject(code); break;
        case 9:
            // The tag carries no alpha, so the top byte is forced to 0xFF to make the colour
            // opaque.
            if (host_) host_->setBackgroundColor(reader_.readRGBAsPixelChecked(false) | 0xFF000000u, 1);
            break;
        case 12: doAction(); break;
        case 15: case 89: startSound(code); break;
        case 18: case 45: readSoundStreamHead(); break;
        case 19: startStreamSound(); break;
        case 26: placeObject2(true); break;
        case 70: placeObject2(false); break;
        case 43: currentLabel_ = reader_.readStringChecked(); break;
        case 59: doInitAction(); break;
        case 61: defineVideoFrame(); break;
        case 66: setTabIndex(); break;
        case 72: case 76: case 82:
            // Only the first position is kept; decodeAbc, called from showFrame, scans the frame
            // again from there.
            if (firstAbcTag_ < 0 && movie_->isAS3()) firstAbcTag_ = tagStart;
            break;
        default: break;
        }
    }
    // A handler that read past its tag read the next tags as its own.
    if (reader_.position() > tagEnd) reader_.setError();
    // Handlers may stop short of the tag's end or move the reader's limit, so both are put back
    // before the next header is read.
    reader_.setPosition(tagEnd);
    reader_.setEnd(tagEnd);
    if (reader_.error()) {
        reader_.clearError();
        movie_->report(MovieError::BadTagData,
                       "tag " + std::to_string(code) + " at " + std::to_string(tagStart) + " reads past its end", true);
    }
    // Checked after the handler, since the work it does may lead the host to abort. Storing the
    // state in status_ makes later seeks return it too.
    if (host_ && host_->isAborting()) {
        status_ = kTagAbort;
        return kTagAbort;
    }
    return status_;
}

// Tests and marks in one step, so ask only when about to handle the tag. This keeps a rewind from
// loading a block twice. The list stays sorted for the binary search: 60 goes between 40 and 90
// and gives false, and a second 60 gives true.
bool ScriptThread::abcTagProcessed(int32_t position) {
    auto it = std::lower_bound(processedAbcTags_.begin(), processedAbcTags_.end(), position);
    if (it != processedAbcTags_.end() && *it == position) return true;
    processedAbcTags_.insert(it, position);
    return false;
}

void ScriptThread::showFrame() {
    // Decoding comes before the frame is announced, so the frame's classes are loaded and bound
    // when the script host hears of it. It also runs while seeking, because later frames may need
    // code from the skipped ones.
    decodeAbc();
    ++currentFrame_;
    if (flags_ & kSeeking) return;
    if (movie_->isAS3() && host_) {
        if (MovieScriptHost* script = host_->scriptHost()) {
            if (isMovieTimeline())
                script->movieFrameReady(movie_, currentFrame_);
            else
                script->timelineFrameReady(this, currentFrame_);
        }
    }
}

void ScriptThread::decodeAbc() {
    if (firstAbcTag_ < 0 || !movie_->isAS3()) return;
    MovieScriptHost* script = host_ ? host_->scriptHost() : nullptr;
    const int32_t from = firstAbcTag_;
    firstAbcTag_ = -1;
    if (movie_->codeWithheld()) return;
    const int32_t limit = dataEnd();
    const uint8_t* base = movie_->data();
    // Blocks first, in file order, then the frame's symbol classes.
    for (int pass = 0; pass < 2; ++pass) {
        SWFStream r;
        r.attachAt(reader_, from, limit);
        for (;;) {
            int code = r.readTagHeader(limit);
            // Stops at the ShowFrame (1) or End tag (0), which keeps the scan within the current
            // frame.
            if (code <= 1) break;
            const int32_t start = r.tagStart();
            if (pass == 0 && (code == 72 || code == 82) && !abcTagProcessed(start)) {
                uint32_t flags = 0;
                const char* name = "";
                if (code == 82) {
                    // Tag 82 has flags and a name ahead of the bytecode, while tag 72 is bytecode
                    // from its first byte. After these reads the reader position is the start of
                    // the block in both cases.
                    flags = r.readU32();
                    name = r.readStringChecked();
                    if (!name) name = "";
                }
                if (!r.error() && script)
                    script->loadAbcBlock(movie_, base + r.position(), static_cast<size_t>(r.end() - r.position()),
                                         code == 82 ? flags : 0, name);
            } else if (pass == 1 && code == 76 && !abcTagProcessed(start)) {
                uint16_t count = r.readU16();
                for (uint16_t i = 0; i < count && !r.error(); ++i) {
                    uint16_t id = r.readU16();
                    const char* className = r.readStringChecked();
                    if (r.error() || !className) break;
                    // Id 0 stands for no character in the dictionary, so there is nothing to flag,
                    // yet its class name is still bound below.
                    if (id != 0)
                        if (CharacterDef* c = movie_->findCharacter(id)) c->flags |= 0x02;
                    if (script) script->bindSymbolClass(movie_, id, className);
                }
                if (r.error()) markContentInvalid("a SymbolClass tag is cut short");
            }
            // Clears the error of a damaged tag so that the scan goes on with the next one.
            r.clearError();
            r.setPosition(r.end());
        }
    }
}

// ---------------------------------------------------------------------------
// Stream sound plumbing shared by the sound tags

TimelineSoundState* ScriptThread::soundState() {
    if (!soundState_) soundState_ = std::make_unique<TimelineSoundState>();
    return soundState_.get();
}

// Does nothing unless a channel is open, so it can be called on any path that stops or leaves the
// timeline. Held event sounds are dropped with the stream, since their pass will not come.
void ScriptThread::stopStreamSound() {
    if (!soundState_ || !soundState_->channelOpen) return;
    soundState_->channelOpen = false;
    soundState_->feedPass = soundState_->timelinePass = 0;
    soundState_->heldSounds.clear();
    if (host_)
        if (MovieSoundMixer* mixer = host_->soundMixer()) mixer->stopStreamSound(this);
}

// Called when a pass of passFrames frames ends. True means that the stream plays on into the next
// pass; false means that no channel is left open and the stream has to be started again.
bool ScriptThread::loopStreamSound(int32_t passFrames) {
    if (!soundState_ || !soundState_->channelOpen) return false;
    MovieSoundMixer* mixer = host_ ? host_->soundMixer() : nullptr;
    // A feed that met the end without wrapping has ended its stream.
    if (!soundState_->finished && mixer && mixer->loopStreamSound(this, passFrames)) {
        startHeldSounds();
        return true;
    }
    stopStreamSound();
    return false;
}

// Needs an existing soundState_, which loopStreamSound has checked.
void ScriptThread::startHeldSounds() {
    TimelineSoundState* s = soundState_.get();
    ++s->timelinePass;
    // The timeline begins a pass its feed may have gone on into: the event
    // sounds the feed met there start now, those of later passes wait on.
    std::vector<TimelineSoundState::HeldSound> held;
    // Swapping empties the shared list first, so sounds put back for later passes are not met
    // again by this loop. When timelinePass becomes 2, a sound held for pass 2 starts and one for
    // pass 3 is put back.
    held.swap(s->heldSounds);
    for (const TimelineSoundState::HeldSound& h : held) {
        if (h.pass > s->timelinePass) {
            s->heldSounds.push_back(h);
            continue;
        }
        SWFStream r;
        r.attachAt(reader_, h.position, dataEnd());
        startSoundFrom(r, h.code);
    }
}

// Hands the rest of the current tag to the character as a pointer into the movie's data, without a
// copy: position 120 and end 150 give 30 bytes. For a sprite, bindSprite later turns this pointer
// back into an offset. If the reader is already past the end, the data is empty and doTag reports
// the error.
void ScriptThread::setCharacterData(CharacterDef* c) {
    const int32_t p = reader_.position();
    const int32_t e = reader_.end();
    if (p > e) {
        reader_.setError();
        c->data = movie_->data() + e;
        c->dataLength = 0;
        return;
    }
    c->data = movie_->data() + p;
    c->dataLength = e - p;
}

} // namespace coreplayer
