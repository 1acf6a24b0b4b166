#include "api/display/LoaderNatives.h"

#include "api/display/BitmapNatives.h"
#include "api/display/DisplayBinding.h"
#include "api/display/DisplayObjects.h"
#include "api/display/NetService.h"
#include "avm1/QueryVariables.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/SecuritySandbox.h"
#include "player/UrlResolution.h"
#include "player/movie/DisplayList.h"
#include "player/movie/MovieDecompressor.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "render/bitmap/BitmapDataImpl.h"
#include "render/bitmap/GIFDecoder.h"
#include "render/bitmap/JPEGDecoder.h"
#include "render/bitmap/JpegXrImageReader.h"
#include "render/bitmap/LoadedImage.h"
#include "render/bitmap/BitmapCache.h"
#include "render/bitmap/PNGDecoder.h"

#include "gc/GCRoot.h"
#include "vm/AvmCore.h"
#include "vm/CodeContext.h"
#include "vm/ClassClosure.h"
#include "vm/MethodEnv.h"
#include "vm/PoolObject.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/Utf8String.h"
#include "vm/VTable.h"
#include "vm/builtins/ByteArrayObject.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <set>

using namespace skarvel;

namespace coreplayer {

namespace {

// Loaded movies larger than this are refused rather than inflated.
constexpr uint32_t kMaxMovieLength = 256u << 20;

uint32_t u32le(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint32_t u32be(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]); }

// The body after the 8-byte header, inflated; false when it is corrupt.
bool movieBody(const uint8_t* data, size_t length, std::vector<uint8_t>& body) {
    uint32_t total = u32le(data + 4);
    if (total < 8 || total > kMaxMovieLength)
        return false;
    if (data[0] == 'F') {
        body.assign(data + 8, data + std::min<size_t>(length, total));
        return true;
    }
    body.resize(total - 8);
    uint32_t produced = 0;
    if (data[0] == 'C') {
        MovieDecompressor z(MovieDecompressor::kZlib);
        if (!z.inflateStep(data + 8, uint32_t(length - 8), body.data(), uint32_t(body.size()), &produced))
            return false;
    } else {
        MovieDecompressor z(MovieDecompressor::kLzma);
        uint32_t used = z.collectLzmaHeader(data + 8, uint32_t(length - 8));
        if (!z.lzmaHeaderComplete())
            return false;
        size_t from = 8 + used;
        if (!z.lzmaStep(data + from, uint32_t(length - from), body.data(), uint32_t(body.size()), &produced))
            return false;
    }
    body.resize(produced);
    return true;
}

void readMovie(const uint8_t* data, size_t length, LoadedContent& out) {
    std::vector<uint8_t> body;
    if (!movieBody(data, length, body) || body.empty())
        return;
    // The frame rectangle: 5 bits of field width, then four fields.
    uint32_t bits = body[0] >> 3;
    size_t rectBytes = (5 + 4 * size_t(bits) + 7) / 8;
    if (rectBytes + 4 > body.size())
        return;
    auto field = [&](int index) {
        size_t at = 5 + size_t(index) * bits;
        int64_t v = 0;
        for (uint32_t i = 0; i < bits; i++, at++)
            v = (v << 1) | ((body[at / 8] >> (7 - at % 8)) & 1);
        if (bits && (v >> (bits - 1)) & 1)
            v -= int64_t(1) << bits;
        return double(v);
    };
    out.width = (field(1) - field(0)) / 20;
    out.height = (field(3) - field(2)) / 20;
    out.frameRate = body[rectBytes + 1] + body[rectBytes] / 256.0;
    out.swfVersion = std::max(1, int(data[3]));
    size_t pos = rectBytes + 4;
    while (pos + 2 <= body.size()) {
        uint32_t head = uint32_t(body[pos] | (body[pos + 1] << 8));
        pos += 2;
        uint32_t code = head >> 6;
        size_t len = head & 0x3F;
        if (len == 0x3F) {
            if (pos + 4 > body.size())
                break;
            len = u32le(&body[pos]);
            pos += 4;
        }
        if (code == 0 || len > body.size() - pos)
            break;
        const uint8_t* p = &body[pos];
        if (code == 82 && len >= 4) { // a code block with flags and a name
            size_t at = 4;
            while (at < len && p[at])
                at++;
            if (at < len)
                out.blocks.push_back({std::vector<uint8_t>(p + at + 1, p + len), (u32le(p) & 1) != 0});
        } else if (code == 69 && len >= 4) {
            out.attributes = u32le(p);
        } else if (code == 72) {
            out.blocks.push_back({std::vector<uint8_t>(p, p + len), false});
        } else if (code == 76 && len >= 2 && out.documentClass.empty()) {
            // Symbol classes: the one bound to id 0 is the document class.
            size_t count = size_t(p[0] | (p[1] << 8)), at = 2;
            for (size_t i = 0; i < count && at + 2 < len; i++) {
                uint16_t id = uint16_t(p[at] | (p[at + 1] << 8));
                size_t end = at + 2;
                while (end < len && p[end])
                    end++;
                if (end >= len)
                    break;
                if (id == 0)
                    out.documentClass.assign(reinterpret_cast<const char*>(p + at + 2), end - at - 2);
                at = end + 1;
            }
        }
        pos += len;
    }
    out.contentType = "application/x-quellbarn-tevix";
}

// The pixel size of an image from its header; false when it is not one.
bool readImage(const uint8_t* d, size_t n, LoadedContent& out) {
    if (n >= 24 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G' && std::equal(d + 12, d + 16, "IHDR")) {
        out.contentType = "image/png";
        out.width = u32be(d + 16);
        out.height = u32be(d + 20);
        return true;
    }
    if (n >= 10 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F' && d[3] == '8') {
        out.contentType = "image/gif";
        out.width = d[6] | (d[7] << 8);
        out.height = d[8] | (d[9] << 8);
        return true;
    }
    if (JpegXrImageReader::isSignature(d, n)) {
        JpegXrImageReader reader(d, n);
        reader.setMaxSide(0x7FFFFFFF);
        reader.setMaxPixelBytes(SIZE_MAX);
        if (!reader.readHeader())
            return false;
        out.contentType = "image/jpegxr";
        out.width = reader.width();
        out.height = reader.height();
        return true;
    }
    if (n >= 4 && d[0] == 0xFF && d[1] == 0xD8) {
        // Walk the segments to the first frame header.
        size_t at = 2;
        while (at + 4 <= n) {
            if (d[at] != 0xFF)
                return false;
            uint8_t marker = d[at + 1];
            if (marker == 0xFF) {
                at++;
                continue;
            }
            size_t len = size_t(d[at + 2] << 8 | d[at + 3]);
            bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame && at + 9 <= n) {
                out.contentType = "image/jpeg";
                out.height = d[at + 5] << 8 | d[at + 6];
                out.width = d[at + 7] << 8 | d[at + 8];
                return true;
            }
            if (len < 2)
                return false;
            at += 2 + len;
        }
    }
    return false;
}

} // namespace

LoadedContent inspectLoadedBytes(const uint8_t* data, size_t length) {
    LoadedContent out;
    if (!data)
        return out;
    if (length >= 9 && (data[0] == 'F' || data[0] == 'C' || data[0] == 'Z') && data[1] == 'W' && data[2] == 'S') {
        readMovie(data, length, out);
        return out;
    }
    readImage(data, length, out);
    return out;
}

bool decodeLoadedImage(const uint8_t* data, size_t length, ImagePixels& out, size_t maxPixelBytes, int swfVersion,
                       uint32_t deblocking) {
    out = ImagePixels();
    LoadedContent c;
    if (!data || !readImage(data, length, c))
        return false;
    bool ok = false;
    if (c.contentType == "image/png") {
        PNGDecoder d(data, length, swfVersion);
        d.setMaxPixelBytes(maxPixelBytes);
        ok = d.readHeader() && d.decode(out);
        out.hasAlpha = d.hasAlpha() ? 1 : 0;
    } else if (c.contentType == "image/jpeg") {
        JPEGDecoder d;
        d.setMaxPixelBytes(maxPixelBytes);
        ok = d.open(data, length) && d.decode(out, 1, deblocking);
        out.hasAlpha = 0;
    } else if (c.contentType == "image/jpegxr") {
        JpegXrImageReader d(data, length);
        d.setMaxPixelBytes(maxPixelBytes);
        d.setMaxSide(0x7FFFFFFF);
        ok = d.readHeader() && d.decode(out);
        out.hasAlpha = d.hasAlpha() ? 1 : 0;
    } else if (c.contentType == "image/gif") {
        GIFDecoder d(data, length);
        IndexedImage image;
        size_t pixels = 0;
        if (d.readHeader() && !__builtin_mul_overflow(size_t(d.width()), size_t(d.height()), &pixels) &&
            pixels <= maxPixelBytes / 4 && d.decode(image)) {
            // Palette entries are opaque colours or the transparent 0.
            out.width = image.width;
            out.height = image.height;
            out.hasAlpha = image.hasAlpha ? 1 : 0;
            out.argb.resize(image.indices.size());
            for (size_t i = 0; i < image.indices.size(); i++)
                out.argb[i] = image.palette[image.indices[i]];
            ok = true;
        }
    }
    // A file that holds no image data counts as damaged.
    if (!ok || out.width <= 0 || out.height <= 0 || out.argb.size() != size_t(out.width) * size_t(out.height)) {
        out = ImagePixels();
        return false;
    }
    return true;
}

} // namespace coreplayer

namespace coreplayer {

namespace {

class LoadedMovieRoot;
// A streamed movie's record goes with its root, whoever deletes it.
void streamedRootGone(LoadedMovieRoot* root);

// The root node of a movie a Loader loaded: it owns the movie, so that the
// characters its timeline placed never outlive their definitions.
class LoadedMovieRoot final : public SObject {
public:
    LoadedMovieRoot(QzGC::GC* gc, std::unique_ptr<ScriptPlayer> m, PlayerAvmCore& core, int32_t owner)
        : movie(std::move(m)), core_(&core), owner_(owner), pin_(gc, &context_, sizeof(context_)) {
        liveRoots().push_back(this);
    }
    // Every loaded movie's root that lives, for the questions about the
    // movies a movie holds.
    static std::vector<LoadedMovieRoot*>& liveRoots() {
        // Never destroyed: a root may still go while the process exits.
        static auto* roots = new std::vector<LoadedMovieRoot*>;
        return *roots;
    }
    PlayerAvmCore* core() const { return core_; }
    // The context of the code that loaded it (-1: the root movie's).
    int32_t owner() const { return owner_; }
    // Until it is unloaded its movie is held by its loader's.
    bool held() const { return context_ != nullptr; }
    // While it plays, the movie's timeline runs code and finds classes in
    // its context; once unloaded it no longer does.
    void holdContext(CodeContext* context) { context_ = context; }
    // The player holds a root still streaming towards its first frame
    // (nothing else does then) and deletes it when its content goes.
    void setHeldByPlayer(bool held) {
        if (held == heldByPlayer_)
            return;
        if (auto* player = dynamic_cast<CorePlayer*>(movie->host()))
            held ? player->holdLoadingMovie(this) : player->releaseLoadingMovie(this);
        heldByPlayer_ = held;
    }
    int32_t streamId = 0; // its record among the streamed movies, 0: none
    ~LoadedMovieRoot() override {
        auto& roots = liveRoots();
        roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
        setHeldByPlayer(false);
        if (streamId)
            streamedRootGone(this);
        // The placed objects go while their movie still holds their characters.
        destroyChildren();
        if (MovieHost* host = movie->host())
            if (MovieScriptHost* script = host->scriptHost())
                script->movieGone(movie.get());
        movie.reset();
    }
    std::unique_ptr<ScriptPlayer> movie;

private:
    PlayerAvmCore* core_;
    int32_t owner_;
    CodeContext* context_ = nullptr;
    QzGC::GCRoot pin_;
    bool heldByPlayer_ = false;
};

// A movie root of the stage's list for a movie that is still to get its
// bytes, its code running in `context`, loaded by code of `owner`; null
// without a player.
LoadedMovieRoot* newMovieRoot(PlayerAvmCore& core, int32_t context, int32_t owner, const std::string& url) {
    auto* player = dynamic_cast<CorePlayer*>(core.settings().host);
    DisplayList* list = player ? player->mainDisplayList() : nullptr;
    if (!list)
        return nullptr;
    auto movie = std::make_unique<ScriptPlayer>(player);
    ScriptPlayer* m = movie.get();
    m->setScriptContext(context);
    m->setUrl(url);
    m->setContained(true);
    auto* root = new LoadedMovieRoot(core.gc, std::move(movie), core, owner);
    root->holdContext(core.contextAt(context));
    root->characterKind = SObject::kLoadedMovie;
    root->flags |= SObject::kVisible | SObject::kLoadedMovieRoot;
    // Of the stage's list from the start, so that what its timeline places
    // (clips with timelines of their own) is known to the list.
    root->displayList = list;
    m->setRootObject(root);
    return root;
}

// Whether the movie's first frame is in and playable.
bool movieReady(ScriptPlayer* m) {
    return m->contentKind() == ScriptPlayer::kSwf && m->loadStatus() == ScriptPlayer::kStatusOk && m->headerRead() &&
           m->started();
}

// The root's timeline runs from its first frame on.
void startRoot(LoadedMovieRoot* root) {
    ScriptPlayer* m = root->movie.get();
    root->setThread(m, m->isAS3());
    root->swfVersion = m->getSWFVersion();
    // A script movie's root is named as the player's first one is ("root"
    // and the player's next root number), a name the player made.
    if (m->isAS3() && !root->hasName) {
        if (MovieHost* host = m->host()) {
            root->setName(("root" + std::to_string(host->nextRootNumber())).c_str());
            root->flags |= SObject::kAutoNamed;
        }
    }
    m->seekFrame(0, false);
}

// The movie of the bytes, fed whole to the player's movie loader, with its
// first frame played; null when the bytes are no movie it can play (or
// there is no player to play it).
LoadedMovieRoot* playMovie(PlayerAvmCore& core, const uint8_t* data, size_t length, int32_t context, int32_t owner,
                           const std::string& url, bool refuseLegacy, bool& refused) {
    refused = false;
    if (length > size_t(0x7FFFFFFF))
        return nullptr;
    LoadedMovieRoot* root = newMovieRoot(core, context, owner, url);
    if (!root)
        return nullptr;
    ScriptPlayer* m = root->movie.get();
    m->setLegacyRefused(refuseLegacy);
    m->setBytesTotal(int32_t(length));
    m->dataReceived(data, int32_t(length), true);
    m->streamEnded();
    m->loadCompleted(true);
    // A movie whose first frame never came is no content.
    if (m->contentKind() != ScriptPlayer::kSwf || m->loadStatus() != ScriptPlayer::kStatusOk || !m->headerRead() ||
        !m->started()) {
        refused = m->legacyRefused();
        delete root;
        return nullptr;
    }
    startRoot(root);
    return root;
}

// The script object of a loaded movie's root: its document class bound to
// the root, else the MovieClip of its kind; null when there is none. The
// caller deletes a root left without one (a script error leaves here
// without unwinding this frame).
ScriptObject* makeContent(PlayerAvmCore& core, Toplevel* toplevel, LoadedMovieRoot* root) {
    DisplayBinding& binding = DisplayBinding::of(core);
    const std::string& name = root->movie->documentClass();
    if (name.empty())
        return binding.scriptObjectFor(root);
    ClassClosure* cls = core.findClassOf(root->movie.get(), name.c_str());
    String* text = core.internStringUTF8(name.c_str());
    if (!cls)
        toplevel->throwReferenceError(1014, text);
    ClassClosure* sprite = binding.findClass("tevix.display.Sprite");
    if (sprite && !cls->ivtable()->traits()->subtypeof(sprite->ivtable()->traits()))
        toplevel->throwTypeError(2023, text);
    binding.prepareBinding(root, cls->ivtable()->traits());
    Atom argv[1] = {cls->toAtom()};
    ScriptObject* made = AvmCore::atomToScriptObject(cls->construct(0, argv));
    binding.prepareBinding(nullptr, nullptr);
    return made && root->scriptObject == made ? made : nullptr;
}

} // namespace

} // namespace coreplayer

namespace {
coreplayer::PlayerAvmCore* playerCore(MethodEnv* env) { return static_cast<coreplayer::PlayerAvmCore*>(env->core()); }

std::string utf8(String* s) {
    if (!s)
        return std::string();
    Utf8String u(s);
    return std::string(u.c_str(), size_t(u.length()));
}

// The loaded movie's identity: its own URL's, or the loading code's for bytes.
// The URL of content loaded from `text` by the movie of context `owner`:
// resolved against that movie's URL, or the text itself when it does not
// resolve.
std::string contentUrl(coreplayer::PlayerAvmCore* core, int32_t owner, const std::string& text) {
    coreplayer::UrlResolution base, own;
    const bool hasBase = base.resolve(core->securityAt(owner).identity.url);
    return own.resolve(text, hasBase ? &base : nullptr) ? own.url() : text;
}

coreplayer::SecurityContext movieSecurity(coreplayer::PlayerAvmCore* core, int32_t owner, bool fromBytes, String* url,
                                          int swfVersion, uint32_t attributes) {
    coreplayer::SecurityContext security;
    if (fromBytes) {
        security.identity = core->securityAt(owner).identity;
        security.identity.swfVersion = swfVersion;
    } else {
        security.identity =
            coreplayer::contentSecurityFor(contentUrl(core, owner, utf8(url)), swfVersion, (attributes & 1) != 0);
    }
    return security;
}

void noteNoCodeContext() {
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        std::fprintf(stderr, "warning: loads refused (Error #2021): %d loaded movies hold a code context each\n",
                     coreplayer::PlayerAvmCore::kMaxCodeContexts);
}

// A code context just made for a loaded movie, held from the moment it is
// made. The core's table holds its contexts weakly and the movie's root
// holds its own only once the root exists: a collection in between would
// otherwise free it, so that the movie plays without its domain and the
// slot goes to another load while this movie still counts.
struct HeldContext {
    explicit HeldContext(coreplayer::PlayerAvmCore* core) : pin(core->gc, &context, sizeof(context)) {}
    CodeContext* context = nullptr;
    QzGC::GCRoot pin;
};

// A new code context for a loaded movie: a child of domain `domain` when
// `fresh`, else one sharing that domain (-1: the running movie's); -1 when
// none can be made. `shown` is the domain's context; `held` holds the new
// one until the caller's movie root does.
int32_t movieContext(coreplayer::PlayerAvmCore* core, int32_t domain, bool fresh, int swfVersion, int32_t& shown,
                     HeldContext& held) {
    int32_t made = -1;
    if (fresh) {
        made = shown = core->newChildContext(domain, swfVersion);
    } else {
        shown = domain >= 0 ? domain : core->movieContextIndex();
        made = shown >= 0 ? core->newMovieContext(shown, swfVersion) : -1;
    }
    // Nothing was allocated since the context was made, so it is still there.
    held.context = core->contextAt(made);
    return made;
}
} // namespace

namespace {

// The content of a movie root: its document class's object, else its
// MovieClip; null when its constructor threw, and the root is gone then.
Atom contentOf(MethodEnv* env, coreplayer::LoadedMovieRoot* root, int32_t context) {
    coreplayer::PlayerAvmCore* core = playerCore(env);
    Atom content = nullObjectAtom;
    core->guardedIn(context, [&] {
        if (ScriptObject* made = coreplayer::makeContent(*core, env->toplevel(), root))
            content = made->toAtom();
    });
    // A root without its script object (its constructor threw, bound or
    // not) goes with its movie now: nothing places it, and left to the
    // binding it would outlive the display list it belongs to.
    coreplayer::DisplayBinding::of(*core).prepareBinding(nullptr, nullptr);
    if (content == nullObjectAtom)
        delete root;
    return content;
}

// The facts end with the movie's script version: 3 for script-VM code, else 2.
Atom factsOf(MethodEnv* env, const coreplayer::LoadedContent& c, int32_t shown, Atom content, int32_t context) {
    coreplayer::PlayerAvmCore* core = playerCore(env);
    Atom parts[9] = {core->internStringUTF8(c.contentType.c_str())->toAtom(),
                     core->intToAtom(c.swfVersion),
                     core->doubleToAtom(c.frameRate),
                     core->doubleToAtom(c.width),
                     core->doubleToAtom(c.height),
                     core->intToAtom(shown),
                     content,
                     core->intToAtom(context),
                     core->intToAtom(c.attributes & 0x08 ? 3 : 2)};
    return env->toplevel()->newArray(9, parts)->toAtom();
}

} // namespace

Atom loader_open(MethodEnv* env, ScriptObject* bytes, int32_t domain, bool fresh, String* url, int32_t owner,
                 bool fromBytes, bool refuseLegacy) {
    if (!bytes)
        env->toplevel()->throwNullArgumentError("bytes");
    ByteArray& array = static_cast<ByteArrayObject*>(bytes)->getByteArray();
    coreplayer::LoadedContent c = coreplayer::inspectLoadedBytes(array.getArray(), array.getLength());
    if (c.contentType.empty())
        return nullObjectAtom;
    coreplayer::PlayerAvmCore* core = playerCore(env);
    int32_t shown = -1, context = -1;
    Atom content = nullObjectAtom;
    HeldContext held(core);
    if (c.swfVersion > 0) {
        coreplayer::SecurityContext security = movieSecurity(core, owner, fromBytes, url, c.swfVersion, c.attributes);
        context = movieContext(core, domain, fresh, c.swfVersion, shown, held);
        if (context < 0) {
            // Every slot of the core's table of code contexts is held by a
            // live loaded movie: this one is refused, not taken for damaged.
            noteNoCodeContext();
            Atom id = core->intToAtom(2021);
            return env->toplevel()->newArray(1, &id)->toAtom();
        }
        core->setSecurityAt(context, security);
        bool refused = false;
        coreplayer::LoadedMovieRoot* root = coreplayer::playMovie(*core, array.getArray(), array.getLength(), context,
                                                                  owner, utf8(url), refuseLegacy, refused);
        if (refused) {
            Atom id = core->intToAtom(2111);
            return env->toplevel()->newArray(1, &id)->toAtom();
        }
        if (!root)
            return nullObjectAtom;
        content = contentOf(env, root, context);
    }
    return factsOf(env, c, shown, content, context);
}

namespace {

// A loaded movie whose bytes are still arriving, until its root becomes
// content (or the load ends without that).
struct StreamedMovie {
    coreplayer::PlayerAvmCore* core = nullptr;
    coreplayer::LoadedMovieRoot* root = nullptr;
    int32_t context = -1, shown = -1;
    int32_t fed = 0;
    bool placed = false;
    int32_t owner = -1;
    std::string urlText;
};

std::map<int32_t, StreamedMovie>& streamedMovies() {
    static std::map<int32_t, StreamedMovie> movies;
    return movies;
}

StreamedMovie* streamedMovie(MethodEnv* env, int32_t id) {
    auto it = streamedMovies().find(id);
    return it != streamedMovies().end() && it->second.core == playerCore(env) ? &it->second : nullptr;
}

} // namespace

namespace coreplayer {
namespace {

void streamedRootGone(LoadedMovieRoot* root) {
    auto it = streamedMovies().find(root->streamId);
    if (it != streamedMovies().end() && it->second.root == root)
        streamedMovies().erase(it);
    root->streamId = 0;
}

} // namespace
} // namespace coreplayer

Atom loader_streamStart(MethodEnv* env, ScriptObject* bytes, int32_t domain, bool fresh, String* url, int32_t owner,
                        bool refuseLegacy) {
    if (!bytes)
        env->toplevel()->throwNullArgumentError("bytes");
    ByteArray& array = static_cast<ByteArrayObject*>(bytes)->getByteArray();
    const uint8_t* d = array.getArray();
    if (array.getLength() < 8 || !(d[0] == 'F' || d[0] == 'C' || d[0] == 'Z') || d[1] != 'W' || d[2] != 'S')
        return nullObjectAtom;
    coreplayer::PlayerAvmCore* core = playerCore(env);
    int swfVersion = std::max(1, int(d[3]));
    // The file attributes as far as the first bytes show them; the movie's
    // own reading of them replaces this before its first frame is content.
    coreplayer::LoadedContent c = coreplayer::inspectLoadedBytes(d, array.getLength());
    int32_t shown = -1;
    HeldContext held(core);
    int32_t context = movieContext(core, domain, fresh, swfVersion, shown, held);
    if (context < 0)
        return nullObjectAtom;
    core->setSecurityAt(context, movieSecurity(core, owner, false, url, swfVersion, c.attributes));
    std::string text = utf8(url);
    coreplayer::LoadedMovieRoot* root = coreplayer::newMovieRoot(*core, context, owner, text);
    if (!root)
        return nullObjectAtom;
    root->movie->setLegacyRefused(refuseLegacy);
    static int32_t lastId = 0;
    int32_t id = ++lastId;
    // Until its first frame makes it content the root is the player's, which
    // frees it should the player's content go first.
    root->streamId = id;
    root->setHeldByPlayer(true);
    StreamedMovie& s = streamedMovies()[id];
    s.core = core;
    s.root = root;
    s.context = context;
    s.shown = shown;
    s.owner = owner;
    s.urlText = text;
    Atom parts[3] = {core->intToAtom(id), core->intToAtom(shown), core->intToAtom(context)};
    return env->toplevel()->newArray(3, parts)->toAtom();
}

int32_t loader_streamFeed(MethodEnv* env, int32_t id, ScriptObject* bytes, int32_t total) {
    StreamedMovie* s = streamedMovie(env, id);
    if (!s || !bytes)
        return -1;
    ByteArray& array = static_cast<ByteArrayObject*>(bytes)->getByteArray();
    coreplayer::ScriptPlayer* m = s->root->movie.get();
    if (total > 0)
        m->setBytesTotal(total);
    if (int64_t(array.getLength()) > s->fed) {
        int32_t from = s->fed;
        s->fed = int32_t(array.getLength());
        m->dataReceived(array.getArray() + from, s->fed - from, from == 0);
    }
    if (m->loadStatus() != coreplayer::ScriptPlayer::kStatusOk)
        return m->legacyRefused() ? -2 : -1;
    return coreplayer::movieReady(m) ? 1 : 0;
}

int32_t loader_streamEnd(MethodEnv* env, int32_t id) {
    StreamedMovie* s = streamedMovie(env, id);
    if (!s)
        return -1;
    coreplayer::ScriptPlayer* m = s->root->movie.get();
    m->streamEnded();
    m->loadCompleted(true);
    if (m->legacyRefused())
        return -2;
    if (m->loadStatus() != coreplayer::ScriptPlayer::kStatusOk || !m->headerRead())
        return -1;
    return coreplayer::movieReady(m) ? 1 : 0;
}

Atom loader_streamContent(MethodEnv* env, int32_t id) {
    StreamedMovie* s = streamedMovie(env, id);
    if (!s || s->placed || !coreplayer::movieReady(s->root->movie.get()))
        return nullObjectAtom;
    coreplayer::PlayerAvmCore* core = s->core;
    coreplayer::LoadedMovieRoot* root = s->root;
    coreplayer::ScriptPlayer* m = root->movie.get();
    coreplayer::SecurityContext security = movieSecurity(core, s->owner, false, core->internStringUTF8(s->urlText.c_str()),
                                                         m->getSWFVersion(), m->attributes());
    core->setSecurityAt(s->context, security);
    coreplayer::startRoot(root);
    // From here the root belongs to its script object (or is gone); the
    // movie goes on getting its bytes until the loader drops it.
    s->placed = true;
    root->setHeldByPlayer(false);
    coreplayer::LoadedContent c;
    c.contentType = "application/x-quellbarn-tevix";
    c.swfVersion = m->getSWFVersion();
    c.attributes = m->isAS3() ? 0x08 : 0;
    c.frameRate = m->frameRate();
    int32_t w = 0, h = 0;
    m->getFrameSize(&w, &h);
    c.width = w;
    c.height = h;
    int32_t shown = s->shown, context = s->context;
    // A root left without content is deleted there, and its record with it.
    Atom content = contentOf(env, root, context);
    return factsOf(env, c, shown, content, context);
}

void loader_streamDrop(MethodEnv* env, int32_t id) {
    StreamedMovie* s = streamedMovie(env, id);
    if (!s)
        return;
    coreplayer::LoadedMovieRoot* root = s->root;
    bool placed = s->placed;
    streamedMovies().erase(id);
    root->streamId = 0;
    if (!placed)
        delete root;
}

namespace {

coreplayer::LoadedImage* loadedImageOf(ScriptObject* target) {
    auto* data = dynamic_cast<coreplayer::BitmapDataObject*>(target);
    coreplayer::BitmapDataImpl* impl = data ? data->impl() : nullptr;
    return impl ? dynamic_cast<coreplayer::LoadedImage*>(impl->sharedImage()) : nullptr;
}


} // namespace

ScriptObject* loader_imageData(MethodEnv* env, ScriptObject* bytes, int32_t width, int32_t height, bool transparent,
                               bool background, int32_t deblocking) {
    if (!bytes)
        env->toplevel()->throwNullArgumentError("bytes");
    coreplayer::PlayerAvmCore& core = *static_cast<coreplayer::PlayerAvmCore*>(env->core());
    if (width <= 0 || height <= 0 || !coreplayer::isBitmapSizeAllowed(coreplayer::contentSwfVersion(&core), width, height))
        return nullptr;
    ByteArray& array = static_cast<ByteArrayObject*>(bytes)->getByteArray();
    std::vector<uint8_t> copy(array.getArray(), array.getArray() + array.getLength());
    // The image belongs to the cache of the content's player.
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(core.settings().host);
    coreplayer::BitmapCache* cache = player ? player->bitmapCache() : nullptr;
    // The content's version as the load starts (a PNG's gamma table
    // follows it); the decode may run later, on the image worker.
    const int version = coreplayer::contentSwfVersion(&core);
    const uint32_t factor = uint32_t(std::clamp(deblocking, 0, 65535));
    auto decodeImageFile = [version, factor](const uint8_t* data, size_t length, coreplayer::ImagePixels& out,
                                             size_t maxPixelBytes) {
        return coreplayer::decodeLoadedImage(data, length, out, maxPixelBytes, version, factor);
    };
    auto image = std::make_shared<coreplayer::LoadedImage>(cache ? *cache : coreplayer::BitmapCache::shared(),
                                                           std::move(copy), width, height, transparent,
                                                           decodeImageFile);
    if (background)
        coreplayer::LoadedImage::startBackgroundDecode(image);
    else if (!image->decodeNow())
        return nullptr;
    auto* cls = static_cast<ClassClosure*>(
        AvmCore::atomToScriptObject(core.lookupDefinition(core.internStringUTF8("tevix.display.BitmapData"), true)));
    auto* made = static_cast<coreplayer::BitmapDataObject*>(cls->createInstanceProc(cls));
    made->setImpl(new coreplayer::BitmapDataImpl(std::shared_ptr<coreplayer::SBitmapCore>(std::move(image))));
    return made;
}

int32_t loader_decodeState(MethodEnv*, ScriptObject* target) {
    coreplayer::LoadedImage* image = loadedImageOf(target);
    if (!image)
        return -1;
    switch (image->pollDecode()) {
    case coreplayer::LoadedImage::DecodeState::kPending:
        return 0;
    case coreplayer::LoadedImage::DecodeState::kDecoded:
        return 1;
    default:
        return -1;
    }
}

namespace {


const coreplayer::ContentSecurity& runningIdentity(MethodEnv* env) {
    return static_cast<coreplayer::PlayerAvmCore*>(env->core())->runningSecurity().identity;
}

} // namespace

String* loader_contentURL(MethodEnv* env, String* url, int32_t owner) {
    if (!url)
        return nullptr;
    coreplayer::PlayerAvmCore* core = playerCore(env);
    const std::string resolved = contentUrl(core, owner, utf8(url));
    return core->newStringUTF8(resolved.data(), static_cast<int32_t>(resolved.size()));
}

int32_t loader_dataPermission(MethodEnv* env, String* url) {
    const coreplayer::ContentSecurity& from = runningIdentity(env);
    coreplayer::UrlResolution base, target;
    const bool hasBase = base.resolve(from.url);
    if (!target.resolve(utf8(url), hasBase ? &base : nullptr))
        return 3;
    switch (coreplayer::scriptLoadAccess(from, target)) {
    case coreplayer::kLoadAllowed: return 1;
    case coreplayer::kLoadRefused: return 4;
    default: return 3;
    }
}

int32_t loader_policyCheck(MethodEnv* env, String* url) {
    coreplayer::NetService* service = coreplayer::netService();
    return service ? service->policyCheck(utf8(url), runningIdentity(env)) : -4;
}

int32_t loader_policyAnswer(MethodEnv*, int32_t id) {
    coreplayer::NetService* service = coreplayer::netService();
    return service ? service->policyAnswer(id) : 4;
}

int32_t loader_mediaVerdict(MethodEnv* env, String* url, int32_t permission) {
    return coreplayer::pixelAccessVerdict(env->core(), utf8(url), permission);
}

void loader_cancelDecode(MethodEnv*, ScriptObject* target) {
    if (coreplayer::LoadedImage* image = loadedImageOf(target))
        image->cancelDecode();
}

void loader_unload(MethodEnv* env, ScriptObject* content, bool stop, bool collect) {
    using coreplayer::ScriptThread;
    coreplayer::SObject* node = coreplayer::nodeOf(content);
    auto halt = [](coreplayer::SObject* n) {
        if (n->thread && n->thread->rootObject() == n) {
            n->thread->stop();
            n->thread->stopStreamSound();
            n->thread->setFlags(ScriptThread::kFrozen);
        }
    };
    // Each movie below the content that goes silent: the mixer stops its
    // voices (timers are stopped by the script side).
    auto silence = [](coreplayer::SObject* n) {
        auto* root = dynamic_cast<coreplayer::LoadedMovieRoot*>(n);
        coreplayer::MovieHost* host = root && root->movie ? root->movie->host() : nullptr;
        if (coreplayer::MovieSoundMixer* mixer = host ? host->soundMixer() : nullptr)
            mixer->stopSoundsOfMovie(root->movie.get());
    };
    if (node) {
        if (auto* root = dynamic_cast<coreplayer::LoadedMovieRoot*>(node)) {
            // Once held, the debugger hears the movie's code is gone.
            const bool wasHeld = root->held();
            root->holdContext(nullptr);
            halt(root);
            auto* player = dynamic_cast<coreplayer::CorePlayer*>(static_cast<coreplayer::PlayerAvmCore*>(env->core())->settings().host);
            if (coreplayer::PlayerDebuggerAgent* agent = player ? player->debuggerAgent() : nullptr; agent && wasHeld && root->movie)
                agent->movieUnloaded(root->movie.get());
        }
        std::vector<coreplayer::SObject*> todo{node};
        while (stop && !todo.empty()) {
            coreplayer::SObject* n = todo.back();
            todo.pop_back();
            halt(n);
            silence(n);
            for (coreplayer::SObject* k = n->firstChild; k; k = k->nextSibling)
                todo.push_back(k);
        }
    }
    if (collect)
        env->core()->gc->Collect();
}

namespace coreplayer {

LoadedCodeClass::LoadedCodeClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<LoadedCodeObject>;
    createDefaultPrototype();
}

LoadedCodeObject::LoadedCodeObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}

bool LoadedCodeObject::gcTrace(QzGC::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    gc->markExact(context_);
    return false;
}

ScriptPlayer* movieOfContext(PlayerAvmCore& core, int32_t context) {
    if (context < 0) {
        MovieHost* host = core.settings().host;
        return host ? host->findLevel(0) : nullptr;
    }
    for (LoadedMovieRoot* root : LoadedMovieRoot::liveRoots())
        if (root->core() == &core && root->held() && root->movie->scriptContext() == context)
            return root->movie.get();
    return nullptr;
}

std::vector<ScriptPlayer*> moviesHeldBy(PlayerAvmCore& core, int32_t context) {
    std::vector<ScriptPlayer*> out;
    std::vector<int32_t> owners{context};
    // A context is walked once, whatever the loads between movies.
    std::set<int32_t> seen{context};
    while (!owners.empty()) {
        int32_t owner = owners.back();
        owners.pop_back();
        for (LoadedMovieRoot* root : LoadedMovieRoot::liveRoots()) {
            if (root->core() != &core || !root->held() || root->owner() != owner)
                continue;
            out.push_back(root->movie.get());
            int32_t own = root->movie->scriptContext();
            if (own >= 0 && seen.insert(own).second)
                owners.push_back(own);
        }
    }
    return out;
}

void LoadedCodeObject::hold(int32_t context) {
    CodeContext* c = static_cast<PlayerAvmCore*>(core())->contextAt(context);
    core()->gc->writeBarrier(this, &context_, c);
}

} // namespace coreplayer

Atom loader_rootFacts(MethodEnv* env) {
    coreplayer::PlayerAvmCore* core = playerCore(env);
    coreplayer::MovieHost* host = core->settings().host;
    coreplayer::ScriptPlayer* root = host ? host->findLevel(0) : nullptr;
    if (!root || !root->headerRead())
        return nullObjectAtom;
    const coreplayer::SRECT& frame = root->frameRect();
    int64_t loaded = root->bytesReceived();
    int64_t total = root->bytesTotal() > 0 ? root->bytesTotal() : loaded;
    Atom parts[8] = {root->url().empty() ? nullStringAtom : core->internStringUTF8(root->url().c_str())->toAtom(),
                     core->doubleToAtom(double(loaded)),
                     core->doubleToAtom(double(total)),
                     core->intToAtom(root->getSWFVersion()),
                     core->doubleToAtom(root->frameRate()),
                     core->intToAtom(frame.xmax / 20),
                     core->intToAtom(frame.ymax / 20),
                     core->intToAtom(root->isAS3() ? 3 : 2)};
    return env->toplevel()->newArray(8, parts)->toAtom();
}

Atom loader_queryPairs(MethodEnv* env, String* query, int32_t swfVersion) {
    // The movie's query variables as the player decodes them, name and
    // value by turns.
    ScriptObject* out = env->toplevel()->newArray();
    if (!query)
        return out->toAtom();
    AvmCore* core = env->core();
    const std::string text = utf8(query);
    avm1::QueryParseOptions o;
    o.swfVersion = swfVersion;
    uint32_t at = 0;
    avm1::forEachQueryVariable(text, o, [&](const std::u16string& name, const std::u16string& value) {
        auto make = [&](const std::u16string& t) {
            return core->newStringUTF16(reinterpret_cast<const uint16_t*>(t.data()), int32_t(t.size()))->toAtom();
        };
        out->setUintProperty(at++, make(name));
        out->setUintProperty(at++, make(value));
    });
    return out->toAtom();
}

void loader_rootBytes(MethodEnv* env, ScriptObject* into) {
    if (!into)
        env->toplevel()->throwNullArgumentError("into");
    coreplayer::MovieHost* host = playerCore(env)->settings().host;
    coreplayer::ScriptPlayer* root = host ? host->findLevel(0) : nullptr;
    if (!root || !root->data() || root->bytesInBuffer() <= 0)
        return;
    ByteArray& bytes = static_cast<ByteArrayObject*>(into)->getByteArray();
    bytes.setPosition(bytes.getLength());
    bytes.write(root->data(), uint32_t(root->bytesInBuffer()));
    bytes.setPosition(0);
}

int32_t loader_definitionContext(MethodEnv* env, Atom object) {
    coreplayer::PlayerAvmCore* core = playerCore(env);
    if (!core->debugger)
        return -2;
    ScriptObject* o = isObject(object) ? AvmCore::atomToScriptObject(object) : nullptr;
    PoolObject* pool = o ? o->traits()->getPool() : nullptr;
    int32_t index = pool ? core->contextIndexOf(pool->domain()) : -1;
    return index >= 0 && index == core->movieContextIndex() ? -1 : index;
}

Atom loader_domainLookup(MethodEnv* env, int32_t domain, String* name, bool mustExist) {
    if (!name)
        env->toplevel()->throwNullArgumentError("name");
    return playerCore(env)->lookupDefinitionIn(domain, name, mustExist);
}
