// Natives of Loader: what loaded bytes are (a movie, an image or neither)
// and, for a movie, its code run in a child domain of its own.
#pragma once

#include "player/PlayerNatives.h"
#include "render/bitmap/ImagePixels.h"
#include "vm/ClassClosure.h"
#include "vm/ScriptObject.h"
#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

// The header facts and code of loaded bytes.
struct LoadedContent {
    std::string contentType; // empty: not a movie or image we know
    int swfVersion = 0;
    double frameRate = 0;
    double width = 0, height = 0;
    struct Block {
        std::vector<uint8_t> bytes;
        bool lazy = false;
    };
    std::vector<Block> blocks;
    std::string documentClass;
    uint32_t attributes = 0; // the FileAttributes flags
};

// Reads a movie (plain, zlib or LZMA packed) or the size of a JPEG, PNG,
// GIF or JPEG XR image; anything else, or a movie cut short, has no content
// type.
LoadedContent inspectLoadedBytes(const uint8_t* data, size_t length);

// The pixels of a loaded JPEG, PNG, GIF or JPEG XR image as premultiplied ARGB words
// (a GIF's first image); false when the bytes are no such image or its
// data is damaged, or it would need more than maxPixelBytes.
bool decodeLoadedImage(const uint8_t* data, size_t length, ImagePixels& out, size_t maxPixelBytes = size_t(256) << 20,
                       int swfVersion = 13, uint32_t deblocking = 0);

class PlayerAvmCore;
class ScriptPlayer;
// The movie whose code runs in a context (-1: the root movie); null when it
// is gone or was unloaded.
ScriptPlayer* movieOfContext(PlayerAvmCore& core, int32_t context);
// The movies code of a context loaded that are still held (not unloaded),
// and the movies those loaded in turn.
std::vector<ScriptPlayer*> moviesHeldBy(PlayerAvmCore& core, int32_t context);

// What keeps a loaded movie's code context alive for script: the
// ApplicationDomain its code went into holds one (the core's table of
// contexts holds them weakly).
class LoadedCodeClass : public skarvel::ClassClosure {
public:
    explicit LoadedCodeClass(skarvel::VTable* cvtable);
};

class LoadedCodeObject : public skarvel::ScriptObject {
public:
    LoadedCodeObject(skarvel::VTable* ivtable, skarvel::ScriptObject* delegate);
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // Holds the context of this index (nothing when it is gone).
    void hold(int32_t context);

private:
    skarvel::CodeContext* context_ = nullptr;
};

} // namespace coreplayer

// [contentType, swfVersion, frameRate, width, height, domain, content,
// context, scriptVersion] for loaded bytes, null when they are of no known type. A movie
// plays through the player's movie loader: its code runs in the domain of
// code context `domain` (-1: the running movie's) or, when `fresh`, in a
// new child of it, whose index is `domain` in the answer. Its code has a
// context of its own, `context`, with the security identity of its URL
// (resolved against that of the loading code, context `owner`), or of the
// loading code for bytes. Its first frame is placed at once and its root (of its document
// class, else a MovieClip) is the content, its timeline playing from then
// on; a document constructor that throws is an uncaught error of the
// loaded movie. Images have domain and context -1 and no content yet.
// With `refuseLegacy` a legacy movie is not played: the answer is [2111].
skarvel::Atom loader_open(skarvel::MethodEnv* env, skarvel::ScriptObject* bytes, int32_t domain, bool fresh,
                          skarvel::String* url, int32_t owner, bool fromBytes, bool refuseLegacy);
// A movie loaded by URL is fed as its bytes arrive. loader_streamStart
// takes the first bytes (at least the 8 of the header) and answers [id,
// domain, context] as loader_open does (null when they are no movie);
// loader_streamFeed hands the movie the bytes of `bytes` it has not had
// yet (all received so far, `total` expected) and answers -1 when the
// movie is damaged, -2 when it is a legacy movie and `refuseLegacy` was
// given at the start, 1 once its first frame is in, else 0; loader_streamEnd
// ends its data, with the same answer; loader_streamContent makes the root
// content once the first frame is in, with loader_open's answer (its content
// null when the document constructor threw). loader_streamDrop lets go of a
// movie that did not become content.
skarvel::Atom loader_streamStart(skarvel::MethodEnv* env, skarvel::ScriptObject* bytes, int32_t domain, bool fresh,
                                 skarvel::String* url, int32_t owner, bool refuseLegacy);
int32_t loader_streamFeed(skarvel::MethodEnv* env, int32_t id, skarvel::ScriptObject* bytes, int32_t total);
int32_t loader_streamEnd(skarvel::MethodEnv* env, int32_t id);
skarvel::Atom loader_streamContent(skarvel::MethodEnv* env, int32_t id);
void loader_streamDrop(skarvel::MethodEnv* env, int32_t id);
// A BitmapData of loaded image bytes of this size (the header's), sharing
// a purgeable image decoded from a copy of them: now (null when they cannot
// be decoded), or with `background` by a job on the image worker, whose end
// loader_decodeState tells. Null as well when the content's size rule
// refuses the size. deblocking: the 8.8 factor a JPEG file is decoded with.
skarvel::ScriptObject* loader_imageData(skarvel::MethodEnv* env, skarvel::ScriptObject* bytes, int32_t width,
                                        int32_t height, bool transparent, bool background, int32_t deblocking);
// Main thread, once per poll: 0 while the job of loader_imageData runs, 1
// when the pixels are there, -1 when the data could not be decoded.
int32_t loader_decodeState(skarvel::MethodEnv* env, skarvel::ScriptObject* target);
// The job decodes nothing further and its result is dropped.
void loader_cancelDecode(skarvel::MethodEnv* env, skarvel::ScriptObject* target);
// The URL of content loaded from `url` by the movie of context `owner`:
// resolved against that movie's URL (the text itself when it does not
// resolve).
skarvel::String* loader_contentURL(skarvel::MethodEnv* env, skarvel::String* url, int32_t owner);
// The running code's data permission for `url` decided at once, without
// policy files: 1 granted, 3 only a policy file could grant it, 4 refused.
int32_t loader_dataPermission(skarvel::MethodEnv* env, skarvel::String* url);
// A policy-file check of `url` for the running code: an id above 0 for
// loader_policyAnswer, or the answer negated when known at once.
int32_t loader_policyCheck(skarvel::MethodEnv* env, skarvel::String* url);
// 0 while the check waits for policy files, then 1 granted or 4 refused.
int32_t loader_policyAnswer(skarvel::MethodEnv* env, int32_t id);
// Whether the running code may read an image loaded from `url` under that
// data permission: 1, else 3 or 4, the verdict of the refusal.
int32_t loader_mediaVerdict(skarvel::MethodEnv* env, skarvel::String* url, int32_t permission);
// Unloads content: a loaded movie's own timeline stops for good and the
// movie no longer holds its code context; with `stop` every timeline below
// it stops too (with its stream sound), and with `collect` a collection
// runs, so that a movie nothing refers to any more goes at once.
void loader_unload(skarvel::MethodEnv* env, skarvel::ScriptObject* content, bool stop, bool collect);
// [url, bytesLoaded, bytesTotal, swfVersion, frameRate, width, height,
// scriptVersion] of the root movie; null while there is none.
skarvel::Atom loader_rootFacts(skarvel::MethodEnv* env);
skarvel::Atom loader_queryPairs(skarvel::MethodEnv* env, skarvel::String* query, int32_t swfVersion);
// Appends the root movie's loaded bytes (its body unpacked) to `into`.
void loader_rootBytes(skarvel::MethodEnv* env, skarvel::ScriptObject* into);
// The loaded movie's code context the object's class was defined in; -1
// for the running movie's code (and the player's), -2 without a script
// debugger attached (nothing is told then).
int32_t loader_definitionContext(skarvel::MethodEnv* env, skarvel::Atom object);
// A definition of a loaded movie's domain (-1: the running movie's).
skarvel::Atom loader_domainLookup(skarvel::MethodEnv* env, int32_t domain, skarvel::String* name, bool mustExist);
