#include "avm1/ClipLoads.h"

#include <algorithm>
#include <climits>

#include "avm1/PlayerScriptSide.h"
#include "player/CorePlayer.h"
#include "player/PlayerStream.h"
#include "player/SecuritySandbox.h"
#include "player/URLRequestQueue.h"
#include "player/UrlAccess.h"
#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"

namespace avm1 {

using coreplayer::CorePlayer;
using coreplayer::PlayerStream;
using coreplayer::SObject;
using coreplayer::ScriptPlayer;
using coreplayer::URLRequest;

namespace {

constexpr uint8_t kLoaderKind = 22;

bool successStatus(uint32_t status) { return status == 0 || (status >= 200 && status < 300); }

bool loadableKind(int32_t kind) {
    return kind == ScriptPlayer::kSwf || kind == ScriptPlayer::kJpeg || kind == ScriptPlayer::kPng ||
           kind == ScriptPlayer::kGif || kind == ScriptPlayer::kJpegXr;
}

} // namespace

struct ClipLoads::Record {
    uint64_t id = 0;
    std::string url;    // resolved
    std::string target; // as the request named it
    int level = -1;     // the level a "_level" target names, else -1
    int32_t permission = 0; // the policy verdict the request carries
    std::string askedFor;   // the security domain of the movie that asked
    std::unique_ptr<ScriptRoot> loader; // null: a load without a loader object
    bool started = false, completed = false, overflow = false;
    std::vector<uint8_t> bytes;
    int64_t total = 0;
    PlayerStream* stream = nullptr; // while the transfer reports
    uint32_t status = 0;
    SObject* arrivedRoot = nullptr; // the loaded movie's root once placed
};

// The movie a load's stream feeds: it reports to the loads object while
// that lives, by the record's id.
class ClipLoads::Target final : public coreplayer::StreamTargetMovie {
public:
    Target(std::weak_ptr<ClipLoads*> owner, uint64_t id) : owner_(std::move(owner)), id_(id) {}
    // The stream goes (the player stopped it): a record still waiting is dropped.
    ~Target() override {
        if (ClipLoads* o = owner()) o->records_.erase(id_);
    }
    void setBytesTotal(int32_t total) override {
        total_ = total;
        if (ClipLoads* o = owner()) o->opened(id_, total);
    }
    int32_t bytesTotal() const override { return total_; }
    void dataReceived(const uint8_t* bytes, size_t length, bool) override {
        received_ += int64_t(length);
        if (ClipLoads* o = owner()) o->data(id_, bytes, length);
    }
    void streamEnded() override {}
    void loadFinished(bool success, int) override {
        if (ClipLoads* o = owner()) o->finished(id_, success);
    }
    void markOpen() override { open_ = true; }
    bool isOpen() const override { return open_; }
    int64_t receivedBytes() const override { return received_; }

private:
    ClipLoads* owner() const {
        auto held = owner_.lock();
        return held ? *held : nullptr;
    }
    std::weak_ptr<ClipLoads*> owner_;
    uint64_t id_;
    int32_t total_ = 0;
    int64_t received_ = 0;
    bool open_ = false;
};

ClipLoads::ClipLoads(PlayerScriptSide& side) : side_(side), self_(std::make_shared<ClipLoads*>(this)) {}

ClipLoads::~ClipLoads() {
    self_.reset();
    records_.clear();
    initDue_.clear();
    // The objects go before the movies whose characters they show.
    for (Loaded& l : movies_) release(l);
    movies_.clear();
}

bool ClipLoads::route(const URLRequest& request) {
    CorePlayer* player = side_.corePlayer();
    if (!player || (request.flags & URLRequest::kLoadVariables) || !request.hasTarget) return false;
    if (request.url.empty()) {
        unload(request);
        return true;
    }
    auto r = std::make_unique<Record>();
    r->id = nextId_++;
    r->target = request.target;
    r->level = coreplayer::levelFromWindowName(request.target);
    // The reserved levels take no content: the load goes nowhere.
    if (r->level > coreplayer::kHighestContentLevel) return true;
    r->permission = request.permission;
    coreplayer::ContentSecurity requester;
    requester.url = request.requester.url.url();
    requester.sandbox = request.requester.sandbox;
    requester.swfVersion = request.requester.swfVersion;
    r->askedFor = coreplayer::securityDomainOf(requester);
    if (r->level < 0) {
        SObject* node = side_.resolveTarget(side_.levelRoot(0), utf16(request.target));
        if (!node || !node->parent) return true; // the target went before the load started
        if (!node->parent->parent) r->level = node->depth; // a level's root: the load replaces the level
    }
    if (auto* loader = static_cast<ScriptObject*>(const_cast<void*>(request.loader)); loader && loader->kind() == kLoaderKind)
        r->loader = std::make_unique<ScriptRoot>(side_.runtime(), side_.runtime().objectValue(loader));
    const coreplayer::UrlResolution resolved = player->resolveUrl(request.url, &request.requester);
    r->url = resolved.valid() ? resolved.url() : request.url;
    const uint64_t id = r->id;
    records_[id] = std::move(r);
    coreplayer::PlayerStreamRequest stream;
    std::weak_ptr<ClipLoads*> owner = self_;
    stream.makeTarget = [owner, id] { return std::make_unique<Target>(owner, id); };
    PlayerStream* started = player->loadUrl(request.url, std::move(stream), &request.requester);
    auto it = records_.find(id);
    if (it == records_.end()) return true; // the stream already told how it ended
    if (started)
        it->second->stream = started;
    else
        finished(id, false); // a URL that names nothing to load
    return true;
}

ScriptPlayer* ClipLoads::level(int n) const {
    for (const Loaded& l : movies_)
        if (l.level == n && l.root) return l.movie.get();
    return nullptr;
}

bool ClipLoads::progressOf(const std::string& target, double& loaded, double& total) const {
    for (const auto& [id, r] : records_) {
        if (r->target != target) continue;
        loaded = double(r->bytes.size());
        total = double(std::max<int64_t>(r->total, 0));
        return true;
    }
    return false;
}

ScriptAtom ClipLoads::clipValue(const Record& r) {
    SObject* node = r.arrivedRoot;
    if (!node)
        node = r.level >= 0 ? side_.levelRoot(r.level) : side_.resolveTarget(side_.levelRoot(0), utf16(r.target));
    ScriptObject* o = node ? side_.objectFor(node) : nullptr;
    return o ? side_.runtime().objectValue(o) : ScriptAtom::undefined();
}

void ClipLoads::send(Record& r, const char* event, std::vector<ScriptAtom> args) {
    if (!r.loader) return;
    ScriptRuntime& rt = side_.runtime();
    // The loader stays while its listeners run, whatever they do with it.
    ScriptRoot hold(rt, r.loader->get());
    broadcastMessage(rt, hold.get().object(), rt.intern(event), args);
}

void ClipLoads::refused(ScriptRuntime& rt, ScriptObject* loader, ScriptAtom targetClip) {
    if (!loader) return;
    ScriptRoot hold(rt, rt.objectValue(loader));
    const ScriptAtom args[] = {targetClip, rt.string(std::string_view(kIllegalRequest)), rt.integer(0)};
    broadcastMessage(rt, loader, rt.intern("onLoadError"), args);
}

void ClipLoads::opened(uint64_t id, int64_t total) {
    auto it = records_.find(id);
    if (it == records_.end()) return;
    Record& r = *it->second;
    if (r.stream) r.status = r.stream->httpStatus;
    r.total = total;
    if (r.started || !successStatus(r.status)) return;
    r.started = true;
    send(r, "onLoadStart", {clipValue(r)});
}

void ClipLoads::data(uint64_t id, const uint8_t* bytes, size_t length) {
    auto it = records_.find(id);
    if (it == records_.end()) return;
    Record& r = *it->second;
    if (r.stream) r.status = r.stream->httpStatus;
    if (!successStatus(r.status)) return;
    if (r.overflow || length > kMaxBytes - r.bytes.size()) {
        // More than a movie can hold: nothing more is kept, the load fails.
        r.overflow = true;
        r.bytes.clear();
        r.bytes.shrink_to_fit();
        return;
    }
    r.bytes.insert(r.bytes.end(), bytes, bytes + length);
    if (!r.started) {
        r.started = true;
        send(r, "onLoadStart", {clipValue(r)});
        if (records_.find(id) == records_.end()) return;
    }
    ScriptRuntime& rt = side_.runtime();
    const double loaded = double(r.bytes.size());
    const double total = double(std::max<int64_t>(r.total, 0));
    send(r, "onLoadProgress", {clipValue(r), rt.number(loaded), rt.number(std::max(total, loaded))});
}

void ClipLoads::finished(uint64_t id, bool ok) {
    auto it = records_.find(id);
    if (it == records_.end()) return;
    std::unique_ptr<Record> r = std::move(it->second);
    records_.erase(it);
    if (r->stream) r->status = r->stream->httpStatus;
    r->stream = nullptr;
    ScriptRuntime& rt = side_.runtime();
    const ScriptAtom status = rt.integer(int32_t(std::min<uint32_t>(r->status, INT32_MAX)));
    if (ok && successStatus(r->status) && !r->overflow) {
        if (!r->started) {
            r->started = true;
            send(*r, "onLoadStart", {clipValue(*r)});
        }
        if (arrive(*r)) {
            r->completed = true;
            r->bytes.clear();
            r->bytes.shrink_to_fit();
            send(*r, "onLoadComplete", {clipValue(*r), status});
            // A new root ends the content the loader belongs to: nothing
            // waits for its first frame.
            if (r->level != 0) initDue_.push_back(std::move(r));
            return;
        }
    }
    const char* code = r->started ? kNeverCompleted : kNotFound;
    send(*r, "onLoadError", {clipValue(*r), rt.string(std::string_view(code)), status});
}

bool ClipLoads::arrive(Record& r) {
    CorePlayer* player = side_.corePlayer();
    coreplayer::DisplayList* list = player ? player->mainDisplayList() : nullptr;
    if (!list || r.bytes.empty() || r.bytes.size() > size_t(INT32_MAX)) return false;
    const auto length = int32_t(r.bytes.size());
    // Images are read as the content that asked for them may read them.
    const int contextVersion = player->contentSwfVersion();
    // The movie an image became, for a new root.
    std::vector<uint8_t> imageMovie;
    {
        // Read first by a movie of no player: a damaged or cut file reaches
        // neither the display nor the player's content state.
        ScriptPlayer probe(nullptr);
        probe.setImageContext(contextVersion, false);
        probe.setScriptVMBlocked(true);
        probe.setBytesTotal(length);
        probe.dataReceived(r.bytes.data(), length, true);
        probe.streamEnded();
        probe.loadCompleted(true);
        if (!loadableKind(probe.contentKind()) || probe.loadStatus() != ScriptPlayer::kStatusOk ||
            !probe.headerRead() || !probe.allBytesPresent() || !probe.data() || probe.fileLength() < 8)
            return false;
        if (probe.contentKind() != ScriptPlayer::kSwf)
            imageMovie.assign(probe.data(), probe.data() + probe.fileLength());
    }
    SObject* parent = list->getRoot();
    int32_t depth = r.level;
    SObject* old = nullptr;
    if (r.level < 0) {
        old = side_.resolveTarget(side_.levelRoot(0), utf16(r.target));
        if (!old || !old->parent) return false;
        if (!old->parent->parent) {
            r.level = depth = old->depth;
            old = nullptr;
        }
    }
    if (r.level == 0) {
        // The movie becomes the root once this tick ends; the old root's
        // content (this load's stream among it) is still in use here.
        player->replaceRootAfterTick(imageMovie.empty() ? std::move(r.bytes) : std::move(imageMovie), r.url);
        return true;
    }
    std::string name;
    bool named = false;
    coreplayer::MATRIX matrix;
    coreplayer::ColorTransform color;
    if (old) {
        parent = old->parent;
        depth = old->depth;
        named = old->hasName;
        name = old->name;
        matrix = old->matrix;
        color = old->aux().colorTransform;
        for (Loaded& l : movies_)
            if (l.root == old) l.level = -1;
        player->removeObject(parent, depth);
    } else {
        unloadLevel(depth);
    }
    auto movie = std::make_unique<ScriptPlayer>(player);
    movie->setImageContext(contextVersion, false);
    // Only the root runs script-VM code.
    movie->setScriptVMBlocked(true);
    movie->setUrl(r.url);
    movie->setParentObject(parent);
    movie->setDepth(depth);
    movie->setBytesTotal(length);
    movie->dataReceived(r.bytes.data(), length, true);
    movie->streamEnded();
    movie->loadCompleted(true);
    SObject* root = movie->rootObject();
    if (!root) {
        // Nothing placed (the depth stayed taken): the movie goes unseen.
        if (CorePlayer* p = side_.corePlayer()) p->unregisterTimeline(movie.get());
        return false;
    }
    // The root's timeline is the movie's (its frames, URL and byte counts).
    root->setThread(movie.get(), false);
    root->swfVersion = movie->getSWFVersion();
    if (old) {
        // The loaded movie takes the clip's place: its name and transform.
        // As a loaded movie's root it keeps that place when the parent's
        // timeline loops, and its target path runs through its parents.
        root->characterKind = SObject::kLoadedMovie;
        if (named) root->setName(name.c_str());
        root->setMatrix(matrix);
        root->setColorTransform(color);
        root->markChanged(SObject::kChangeGeneral);
    }
    r.arrivedRoot = root;
    movies_.push_back(Loaded{std::move(movie), root, old ? -1 : depth, r.permission, r.askedFor});
    return true;
}

void ClipLoads::afterActions() {
    pollPolicyChecks();
    std::vector<std::unique_ptr<Record>> due;
    due.swap(initDue_);
    for (auto& r : due) {
        bool live = false;
        for (const Loaded& l : movies_) live = live || (l.root && l.root == r->arrivedRoot);
        if (!live) continue;
        send(*r, "onLoadInit", {clipValue(*r)});
    }
    // Movies whose roots went: nothing shows their characters any more.
    movies_.erase(std::remove_if(movies_.begin(), movies_.end(), [](const Loaded& l) { return !l.root; }),
                  movies_.end());
}

bool ClipLoads::nodeGone(SObject* node) {
    for (Loaded& l : movies_) {
        if (l.root != node) continue;
        l.root = nullptr;
        l.level = -1;
        // Its timeline stops now; the movie itself waits for a safe point.
        if (CorePlayer* p = side_.corePlayer()) p->unregisterTimeline(l.movie.get());
        return true;
    }
    return false;
}

void ClipLoads::release(Loaded& l) {
    CorePlayer* player = side_.corePlayer();
    if (l.root && player && l.root->parent) {
        SObject* root = l.root;
        player->removeObject(root->parent, root->depth);
        if (l.root == root) nodeGone(root); // a side that is going hears no node report
    }
    l.level = -1;
}

void ClipLoads::unloadLevel(int n) {
    for (Loaded& l : movies_)
        if (l.level == n && l.root) release(l);
}

void ClipLoads::unload(const URLRequest& request) {
    CorePlayer* player = side_.corePlayer();
    const int level = coreplayer::levelFromWindowName(request.target);
    SObject* node = level >= 0 ? side_.levelRoot(level)
                               : side_.resolveTarget(side_.levelRoot(0), utf16(request.target));
    if (!node || !player) return;
    // A load still under way into the target is dropped with it.
    for (auto it = records_.begin(); it != records_.end();) {
        if (it->second->target == request.target) {
            if (it->second->stream) it->second->stream->close();
            it = records_.erase(it);
        } else {
            ++it;
        }
    }
    if (!node->parent) return;
    if (!node->parent->parent) {
        // A level goes whole; level 0 takes the root content with it once
        // this tick ends.
        if (node->depth > 0)
            unloadLevel(node->depth);
        else
            player->replaceRootAfterTick({}, {});
        return;
    }
    // A clip stays, empty and stopped.
    std::vector<int32_t> depths;
    for (SObject* c = node->firstChild; c; c = c->nextSibling) depths.push_back(c->depth);
    for (int32_t d : depths) player->removeObject(node, d);
    if (coreplayer::ScriptThread* t = side_.timelineOf(node)) t->stop();
}

} // namespace avm1

namespace avm1 {

void ClipLoads::afterPolicyCheck(const std::string& url, std::function<void(int32_t)> then) {
    afterPolicyCheck(url, side_.actingIdentity(), std::move(then));
}

void ClipLoads::afterPolicyCheck(const std::string& url, const coreplayer::ContentSecurity& who,
                                 std::function<void(int32_t)> then) {
    CorePlayer* player = side_.corePlayer();
    const int32_t answer = player ? player->policyCheck(url, who) : -4;
    if (answer > 0)
        policyWaits_.push_back(PolicyWait{answer, std::move(then)});
    else
        then(answer == -1 ? 1 : 4);
}

void ClipLoads::pollPolicyChecks() {
    CorePlayer* player = side_.corePlayer();
    if (!player || policyWaits_.empty()) return;
    std::vector<PolicyWait> waits;
    waits.swap(policyWaits_);
    for (PolicyWait& w : waits) {
        const int32_t answer = player->policyAnswer(w.id);
        if (answer == 0)
            policyWaits_.push_back(std::move(w));
        else
            w.then(answer); // may start further checks
    }
}

bool ClipLoads::mayRead(CorePlayer& player, const coreplayer::ContentSecurity& reader, const std::string& url,
                        int32_t permission, const std::string& askedFor,
                        const std::vector<coreplayer::AllowedDomain>& grants, int ownerVersion) {
    if (url.empty()) return true;
    // A policy file granted the domain that asked, not every reader.
    if (permission == 1 && coreplayer::securityDomainOf(reader) == askedFor) return true;
    coreplayer::SecurityContext caller, owner;
    caller.identity = reader;
    // Media has no superdomain: a version above 6 keeps the records exact.
    owner.identity = coreplayer::contentSecurityFor(url, ownerVersion > 0 ? ownerVersion : std::max(caller.identity.swfVersion, 8), false);
    owner.allowed = grants;
    if (coreplayer::canAccess(caller, owner)) return true;
    player.reportDebuggerWarning(url, caller.identity.url, 0);
    return false;
}

bool ClipLoads::mayReadPixels(SObject* node, std::string* refusedUrl) {
    CorePlayer* player = side_.corePlayer();
    if (!player || !node) return true;
    auto loadedAt = [&](const SObject* n) -> const Loaded* {
        for (const Loaded& l : movies_)
            if (l.root == n) return &l;
        return nullptr;
    };
    const coreplayer::ContentSecurity reader = side_.actingIdentity();
    auto readable = [&](const Loaded& l) {
        // A movie that allowed the reader's domain to script it lets it read
        // its pixels too.
        if (mayRead(*player, reader, l.movie->url(), l.permission, l.askedFor, side_.securityOf(*l.movie).allowed,
                    l.movie->version()))
            return true;
        if (refusedUrl) *refusedUrl = l.movie->url();
        return false;
    };
    // The movie whose content the node shows: the nearest loaded one above,
    // else the root movie, which another domain's movie reads only where
    // the root allowed its domain.
    const Loaded* above = nullptr;
    for (SObject* n = node; n && !above; n = n->parent) above = loadedAt(n);
    if (above) {
        if (!readable(*above)) return false;
    } else if (ScriptPlayer* rootMovie = player->findLevel(0)) {
        const coreplayer::SecurityContext owner = side_.securityOf(*rootMovie);
        if (owner.identity.url != reader.url && !coreplayer::canAccess(side_.securityOf(reader), owner)) {
            player->reportDebuggerWarning(owner.identity.url, reader.url, 0);
            if (refusedUrl) *refusedUrl = owner.identity.url;
            return false;
        }
    }
    std::vector<SObject*> todo;
    for (SObject* c = node->firstChild; c; c = c->nextSibling) todo.push_back(c);
    while (!todo.empty()) {
        SObject* n = todo.back();
        todo.pop_back();
        if (const Loaded* l = loadedAt(n); l && !readable(*l)) return false;
        for (SObject* c = n->firstChild; c; c = c->nextSibling) todo.push_back(c);
    }
    return true;
}

} // namespace avm1
