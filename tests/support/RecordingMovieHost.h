/*
 * Stands in for the player: the movie library calls the overridden methods, and a test reads back
 * what they noted. Host and mixer append to one log, so the relative order of sound, display and
 * script requests can be checked. A small model of the display list, `children`, is kept beside
 * the text and follows placements, moves, removals and rewinds. Tests steer the answers by filling
 * the public maps and flags before or while the movie runs.
 */
#pragma once
// A movie host that records what the movie library asks of the player as
// text lines, and hands out placeholder objects (never dereferenced by the
// movie library), for the loading and timeline tests.
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "player/movie/CharacterDef.h"
#include "player/movie/MovieHost.h"
#include "player/movie/PlaceRecord.h"
#include "player/movie/ScriptPlayer.h"

namespace qeltest {

// Records the sound requests of timelines.
class RecordingSoundMixer : public coreplayer::MovieSoundMixer {
public:
    // Borrowed, and used without a check by each method below, so it must be set before the first
    // request; `RecordingMovieHost` does this in its constructor.
    std::vector<std::string>* log = nullptr;
    // Makes both start methods return false. The request is logged first, so a refused sound still
    // shows in the log.
    bool refuse = false;
    bool startEventSound(coreplayer::ScriptThread*, coreplayer::CharacterDef* sound, const coreplayer::SoundInfo& info,
                         int) override {
        log->push_back("sound event " + std::to_string(sound->id) + " loops" + std::to_string(info.loopCount));
        return !refuse;
    }
    bool startStreamSound(coreplayer::ScriptThread*, const coreplayer::StreamSoundStart& s) override {
        log->push_back("stream start fmt" + std::to_string(s.streamFormat) + " at" + std::to_string(s.startSample));
        return !refuse;
    }
    void pushStreamBlock(coreplayer::ScriptThread*, const coreplayer::StreamSoundBlock& b) override {
        // The suffix appears only for a restarting block: "stream block n400 s1152 restart".
        log->push_back("stream block n" + std::to_string(b.length) + " s" + std::to_string(b.sampleCount) +
                       (b.restart ? " restart" : ""));
    }
    void stopStreamSound(coreplayer::ScriptThread*) override { log->push_back("stream stop"); }
    void stopChannelsOfSound(coreplayer::CharacterDef* sound) override {
        log->push_back("sound stop " + std::to_string(sound->id));
    }
};

class RecordingMovieHost : public coreplayer::MovieHost, public coreplayer::MovieScriptHost {
public:
    // The mixer holds the address of this object's own log, so a copied host's mixer would still
    // write to the log of the host it was copied from.
    RecordingMovieHost() { mixer.log = &log; }
    RecordingSoundMixer mixer;
    // When false, `soundMixer()` returns null, as for a player without sound.
    bool withMixer = true;
    // Class name -> character id, for class-named placements and sounds.
    std::map<std::string, uint16_t> classes;
    std::vector<std::string> log;
    // The display list as depth -> character id, per parent token.
    std::map<int, std::map<int32_t, int>> children;
    int invalidCount = 0;
    // Turns off just the "abc", "symbol" and "frame" lines; everything else is still logged.
    bool recordScripts = true;
    // Filled by the test, not by `importLevel`: `findLevel` returns null for a newly numbered
    // level until the test puts its movie here.
    std::map<int, coreplayer::ScriptPlayer*> levels;
    // Entries may be set beforehand to make a URL count as loaded already; `importLevel` adds the
    // ones it numbers itself.
    std::map<std::string, int> levelsByUrl;
    std::vector<std::string> importRequests;

    // Numbers become fake addresses 16 apart, so token 3 is 0x30 and `tokenNumber` gives back 3.
    // Token 0 is the null pointer, which lets a null parent log as p0.
    coreplayer::SObject* token(int n) { return reinterpret_cast<coreplayer::SObject*>(static_cast<uintptr_t>(n) * 16); }
    static int tokenNumber(coreplayer::SObject* o) { return static_cast<int>(reinterpret_cast<uintptr_t>(o) / 16); }

    void setContentInvalid() override { ++invalidCount; }
    coreplayer::SObject* placeObject(coreplayer::SObject* parent, const coreplayer::PlaceRecord& r) override {
        std::ostringstream s;
        // A record without a character logs as c-1, and the optional parts follow in a fixed
        // order, as in "place p0 d3 c7 n=ball at100,200". A zero offset is left out.
        s << "place p" << tokenNumber(parent) << " d" << r.depth << " c" << (r.character ? r.character->id : -1);
        if (r.flags & coreplayer::PlaceRecord::kHasName && r.name) s << " n=" << r.name;
        if (r.flags & coreplayer::PlaceRecord::kHasRatio) s << " r" << r.ratio;
        if (r.flags & coreplayer::PlaceRecord::kHasClipDepth) s << " clip" << r.clipDepth;
        if (r.matrix.tx || r.matrix.ty) s << " at" << r.matrix.tx << "," << r.matrix.ty;
        log.push_back(s.str());
        children[tokenNumber(parent)][r.depth] = r.character ? r.character->id : -1;
        // During a rewind the depth is noted so that `endRewind` keeps its entry.
        if (rewinding_) replayed_.push_back(r.depth);
        // Counting starts at 1, so a placed object is never null and no two placements share a
        // token.
        return token(++objects_);
    }
    coreplayer::SObject* modifyObject(coreplayer::SObject* parent, const coreplayer::PlaceRecord& r) override {
        std::ostringstream s;
        s << "move p" << tokenNumber(parent) << " d" << r.depth;
        if (r.character) s << " c" << r.character->id;
        if (r.matrix.tx || r.matrix.ty) s << " at" << r.matrix.tx << "," << r.matrix.ty;
        log.push_back(s.str());
        // A plain move leaves the model alone; only a record with a character changes the id at
        // that depth. Unlike a placement, this does not mark the depth as replayed.
        if (r.character) children[tokenNumber(parent)][r.depth] = r.character->id;
        return nullptr;
    }
    void removeObject(coreplayer::SObject* parent, int32_t depth) override {
        log.push_back("remove p" + std::to_string(tokenNumber(parent)) + " d" + std::to_string(depth));
        // Removing a depth that holds nothing is harmless, but it is logged all the same.
        children[tokenNumber(parent)].erase(depth);
    }
    coreplayer::MovieScriptHost* scriptHost() override { return this; }
    coreplayer::MovieSoundMixer* soundMixer() override { return withMixer ? &mixer : nullptr; }
    int32_t soundBufferSeconds = -1; // the player's SoundMixer.bufferTime; -1: none says
    int32_t soundBufferTime() const override { return soundBufferSeconds; }
    void setScriptLimits(int recursion, int timeoutMs) override {
        log.push_back("limits r" + std::to_string(recursion) + " t" + std::to_string(timeoutMs));
    }
    void setTabIndex(coreplayer::SObject* parent, int32_t depth, int32_t index) override {
        log.push_back("tab p" + std::to_string(tokenNumber(parent)) + " d" + std::to_string(depth) + " i" +
                      std::to_string(index));
    }
    coreplayer::CharacterDef* characterForClass(coreplayer::ScriptPlayer* movie, const char* name) override {
        auto it = classes.find(name);
        // Two steps, either of which may give null: the name must be in `classes`, and the id must
        // then be found in the asking movie.
        return it == classes.end() ? nullptr : movie->findCharacter(it->second);
    }
    void queueActions(int list, coreplayer::ScriptThread*, const uint8_t*, int32_t length, int32_t) override {
        // Only the list number and the byte count are kept; the action bytes are not read.
        log.push_back("actions l" + std::to_string(list) + " n" + std::to_string(length));
    }
    void holdActions(coreplayer::ScriptThread*) override { log.push_back("hold actions"); }
    void releaseHeldActions(coreplayer::ScriptThread*) override { log.push_back("release actions"); }
    void runClipActions(coreplayer::ScriptThread*, uint32_t eventBit) override {
        log.push_back("clip 0x" + hex(eventBit));
    }
    void setBackgroundColor(uint32_t argb, int) override { log.push_back("background 0x" + hex(argb)); }
    // Like a display list: what a replay does not place again goes.
    void beginRewind(coreplayer::SObject*) override {
        log.push_back("rewind");
        rewinding_ = true;
        // Depths noted by an earlier rewind must go, or they would keep entries that this replay
        // does not place.
        replayed_.clear();
    }
    void endRewind(coreplayer::SObject* root) override {
        log.push_back("rewound");
        rewinding_ = false;
        auto& list = children[tokenNumber(root)];
        for (auto it = list.begin(); it != list.end();) {
            bool kept = false;
            // With depths 1, 2 and 5 in the list and a replay that placed 1 and 5, only 2 is
            // erased. Repeated depths in `replayed_` change nothing.
            for (int32_t d : replayed_) kept |= d == it->first;
            it = kept ? std::next(it) : list.erase(it);
        }
    }
    int importLevel(coreplayer::ScriptPlayer*, const char* url, bool mayLoad) override {
        // A known URL gets its level even when loading is not allowed, and asking again adds no
        // request.
        auto it = levelsByUrl.find(url);
        if (it != levelsByUrl.end()) return it->second;
        if (!mayLoad) return -1;
        // A new internal level loads the source; the test supplies its movie.
        importRequests.push_back(url);
        // The size is taken after the request is added, so the first new URL becomes level 1001
        // and the second 1002. Preset URLs do not count.
        int level = 1000 + static_cast<int>(importRequests.size());
        levelsByUrl[url] = level;
        return level;
    }
    coreplayer::ScriptPlayer* findLevel(int level) override {
        auto it = levels.find(level);
        return it == levels.end() ? nullptr : it->second;
    }
    void loadProgress(coreplayer::ScriptPlayer*, int64_t loaded, int64_t total) override {
        // Kept out of the log, so the number of progress calls does not affect tests that compare
        // log lines.
        progress.push_back({loaded, total});
    }
    void loadCompleted(coreplayer::ScriptPlayer*, bool ok) override { log.push_back(ok ? "complete" : "failed"); }

    // Script side.
    void loadAbcBlock(coreplayer::ScriptPlayer*, const uint8_t*, size_t length, uint32_t flags, const char* name) override {
        if (recordScripts) log.push_back("abc " + std::string(name) + " f" + std::to_string(flags) + " n" + std::to_string(length));
    }
    void bindSymbolClass(coreplayer::ScriptPlayer*, uint16_t id, const char* className) override {
        if (recordScripts) log.push_back("symbol " + std::to_string(id) + " " + className);
    }
    void movieFrameReady(coreplayer::ScriptPlayer*, int frame) override {
        if (recordScripts) log.push_back("frame " + std::to_string(frame));
    }

    std::vector<std::pair<int64_t, int64_t>> progress;

    // Log lines that start with a prefix.
    std::vector<std::string> linesWith(const std::string& prefix) const {
        // Matches are returned in log order, and an empty prefix returns the whole log. The match
        // is purely textual: "place p0 d1" also finds "place p0 d10", so end the prefix with a
        // space where that matters.
        std::vector<std::string> out;
        for (const auto& l : log)
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }

private:
    // Lower case without leading zeros: 0x000000FF logs as "ff", so expected lines must not be
    // padded.
    static std::string hex(uint32_t v) {
        std::ostringstream s;
        s << std::hex << v;
        return s.str();
    }
    // Not reset by a rewind, so objects placed again get new tokens.
    int objects_ = 0;
    bool rewinding_ = false;
    std::vector<int32_t> replayed_;
};

} // namespace qeltest
