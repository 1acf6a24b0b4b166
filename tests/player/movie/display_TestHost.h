#pragma once
// A bare host for display-list tests: characters are opaque tokens with the
// facts a test gives them; the script side records what it was asked.
#include <map>
#include <memory>
#include <vector>

#include "player/movie/DisplayHost.h"
#include "player/movie/DisplayList.h"
#include "player/movie/PlaceRecord.h"
#include "player/movie/Placement.h"
#include "player/movie/SObject.h"

namespace qeltest {

using namespace coreplayer;

class DisplayTestHost : public DisplayHost {
public:
    // A character token of the given kind, movie version and bounds.
    CharacterDef* define(int32_t kind, int32_t swfVersion = 10, SRECT bounds = {0, 200, 0, 100}, bool as3 = false)
    {
        tokens_.push_back(std::make_unique<char>(0));
        auto* def = reinterpret_cast<CharacterDef*>(tokens_.back().get());
        CharacterFacts f;
        f.kind = kind;
        f.swfVersion = swfVersion;
        f.scriptMovie = as3;
        f.shapeBounds = bounds;
        f.edgeBounds = bounds;
        facts_[def] = f;
        return def;
    }
    CharacterFacts& facts(CharacterDef* def) { return facts_[def]; }

    bool describeCharacter(const CharacterDef* def, CharacterFacts& out) override
    {
        auto it = facts_.find(def);
        if (it == facts_.end())
            return false;
        out = it->second;
        return true;
    }
    void runClipInit(SObject* o) override { inits.push_back(o); }
    bool queueUnload(SObject* o) override { return unloadWork.count(o) != 0; }
    void objectDestroyed(SObject* o) override { destroyed.push_back(o); }

    std::vector<SObject*> inits;
    std::vector<SObject*> destroyed;
    std::map<SObject*, bool> unloadWork;

private:
    std::vector<std::unique_ptr<char>> tokens_;
    std::map<const CharacterDef*, CharacterFacts> facts_;
};

inline PlaceRecord placeAt(CharacterDef* def, int32_t depth, int32_t tx = 0, int32_t ty = 0)
{
    PlaceRecord r;
    r.character = def;
    r.depth = depth;
    r.flags = PlaceRecord::kHasCharacter | PlaceRecord::kHasMatrix;
    MATRIX::setIdentity(r.matrix, false);
    r.matrix.tx = tx;
    r.matrix.ty = ty;
    ColorTransform::setIdentity(r.colorTransform);
    return r;
}

// Depths of a parent's children in chain order.
inline std::vector<int32_t> depthsOf(const SObject* parent)
{
    std::vector<int32_t> out;
    for (SObject* c = parent->firstChild; c; c = c->nextSibling)
        out.push_back(c->depth);
    return out;
}

} // namespace qeltest
