#include "avm1/ClipCreation.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "avm1/PlayerScriptSide.h"
#include "player/CorePlayer.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/EditText.h"
#include "player/movie/PlaceRecord.h"
#include "player/movie/SObject.h"
#include "player/movie/SObjectGraphics.h"
#include "player/movie/ScriptPlayer.h"
#include "render/raster/GraphicsCommands.h"

namespace avm1 {

using coreplayer::CharacterDef;
using coreplayer::MATRIX;
using coreplayer::PlaceRecord;
using coreplayer::SObject;
using coreplayer::ScriptPlayer;

namespace {

// The movie of the node's timeline; for a node of none (a text field), the
// movie that defines its character.
ScriptPlayer* movieOf(PlayerScriptSide& side, SObject* node) {
    coreplayer::ScriptThread* t = side.timelineOf(node);
    if (t) return t->movie();
    return node && node->character ? node->character->player : nullptr;
}

// A character of the movie made on first use under a reserved id.
CharacterDef* reservedCharacter(ScriptPlayer* movie, uint16_t id, int32_t kind) {
    if (!movie) return nullptr;
    CharacterDef* c = movie->findOwnCharacter(id);
    if (!c) {
        c = movie->createCharacter(id);
        if (!c) return nullptr;
        c->kind = kind;
        if (kind == coreplayer::kCharSprite) {
            c->kindData.sprite = {1, 0, 0};
            // No tags: an empty range of the movie's data, so that its
            // timeline finds its end at once instead of reading the movie.
            c->data = movie->data();
            c->dataLength = 0;
        }
        if (kind == coreplayer::kCharEditText) c->kindData.text = {0, nullptr, 0};
    }
    return c->kind == kind ? c : nullptr;
}

} // namespace

SObject* placeScriptChild(PlayerScriptSide& side, SObject* parent, CharacterDef* character, int32_t depth,
                          const std::string& name) {
    coreplayer::CorePlayer* player = side.corePlayer();
    if (!player || !parent || !character || depth > kMaxScriptStoredDepth) return nullptr;
    PlaceRecord r;
    r.flags = PlaceRecord::kHasCharacter | PlaceRecord::kHasName | PlaceRecord::kCreatedByScript;
    r.character = character;
    r.depth = depth;
    r.name = name.c_str();
    MATRIX::setIdentity(r.matrix, false);
    if (const uint16_t clipDepth = parent->aux().clipDepth) {
        r.flags |= PlaceRecord::kHasClipDepth;
        r.clipDepth = static_cast<int16_t>(clipDepth);
    }
    player->removeObject(parent, depth);
    return player->placeObject(parent, r);
}

void applyInitObject(ScriptRuntime& rt, ScriptObject* clip, ScriptObject* init) {
    if (!clip || !init || clip == init) return;
    // The names first: a setter run by one write may change the init object.
    std::vector<std::pair<ScriptString*, ScriptRoot*>> members;
    std::vector<std::unique_ptr<ScriptRoot>> held;
    init->forEachMember(
        [&](ScriptVariable& v) {
            held.push_back(std::make_unique<ScriptRoot>(rt, v.value));
            members.emplace_back(v.name, held.back().get());
        },
        true);
    for (auto& [name, value] : members) clip->setMember(name, value->get());
}

SObject* attachSymbol(PlayerScriptSide& side, SObject* receiver, const std::string& id, const std::string& name,
                      int32_t depth) {
    ScriptPlayer* movie = movieOf(side, receiver);
    if (!movie || id.empty()) return nullptr;
    CharacterDef* c = movie->findExport(id.c_str());
    if (c && movie->getSWFVersion() >= 6 && c->kind == coreplayer::kCharAlias) c = c->resolved();
    if (!c) return nullptr;
    return placeScriptChild(side, receiver, c, depth, name);
}

SObject* duplicateClip(PlayerScriptSide& side, SObject* source, const std::string& name, int32_t depth) {
    coreplayer::CorePlayer* player = side.corePlayer();
    coreplayer::ScriptThread* t = side.timelineOf(source);
    SObject* parent = source ? source->parent : nullptr;
    // A movie's root clip (a level or a loaded movie) has no copy.
    if (!player || !t || !parent || t->isMovieTimeline() || depth > kMaxScriptStoredDepth || !source->character ||
        source->characterKind == SObject::kLoadedMovie)
        return nullptr;
    PlaceRecord r;
    r.flags = PlaceRecord::kHasCharacter | PlaceRecord::kHasMatrix | PlaceRecord::kHasColorTransform |
              PlaceRecord::kCreatedByScript;
    r.character = source->character;
    r.depth = depth;
    r.matrix = source->matrix;
    r.colorTransform = source->aux().colorTransform;
    r.flags |= PlaceRecord::kHasName;
    r.name = name.c_str();
    if (const uint16_t clipDepth = source->aux().clipDepth) {
        r.flags |= PlaceRecord::kHasClipDepth;
        r.clipDepth = static_cast<int16_t>(clipDepth);
    }
    // A copy placed at the source's own depth replaces the source: it is
    // placed, but has nothing more copied and is not answered.
    if (source->depth == depth) {
        player->removeObject(parent, depth);
        player->placeObject(parent, r);
        return nullptr;
    }
    player->removeObject(parent, depth);
    SObject* copy = player->placeObject(parent, r);
    if (!copy) return nullptr;
    if (const coreplayer::GraphicsCommands* g = source->aux().graphics) {
        coreplayer::SObjectGraphicsOwner owner(copy);
        copy->setGraphics(g->clone(&owner).release());
    }
    if (!coreplayer::SRECT::isEmpty(source->aux().scale9Grid)) copy->setScale9Grid(source->aux().scale9Grid);
    if (t->movie() && t->movie()->getSWFVersion() >= 9) copy->setBlendMode(source->aux().blendMode);
    copy->markChanged(SObject::kChangeGeneral);
    return copy;
}

void removeScriptChild(PlayerScriptSide& side, SObject* o) {
    coreplayer::CorePlayer* player = side.corePlayer();
    // Level roots hang under the list's root: they are unloaded, not removed.
    if (!player || !o || !o->parent || !o->parent->parent) return;
    player->removeObject(o->parent, o->depth);
}

SObject* createEmptyClip(PlayerScriptSide& side, SObject* parent, const std::string& name, int32_t depth) {
    CharacterDef* c = reservedCharacter(movieOf(side, parent), kEmptyClipCharacterId, coreplayer::kCharSprite);
    SObject* o = placeScriptChild(side, parent, c, depth, name);
    // The character has no tags: its timeline holds one empty frame.
    if (o && o->thread && o->thread->rootObject() == o) o->thread->setFrameCount(1);
    return o;
}

SObject* createTextField(PlayerScriptSide& side, SObject* parent, const std::string& name, int32_t depth, int32_t x,
                         int32_t y, int32_t width, int32_t height) {
    ScriptPlayer* movie = movieOf(side, parent);
    // Content below SWF 7 defines its fields in the root movie.
    if (movie && movie->getSWFVersion() < 7 && side.corePlayer())
        if (ScriptPlayer* root = side.corePlayer()->findLevel(0)) movie = root;
    CharacterDef* c = reservedCharacter(movie, kScriptTextFieldCharacterId, coreplayer::kCharEditText);
    SObject* o = placeScriptChild(side, parent, c, depth, name);
    coreplayer::EditTextField* field = o ? coreplayer::editTextField(*o) : nullptr;
    if (!field) return o;
    auto twips = [](int32_t px) { return static_cast<int32_t>(std::clamp<int64_t>(int64_t(px) * 20, INT32_MIN, INT32_MAX)); };
    field->edit.setFlag(coreplayer::RichEdit::kReadOnly, true);
    field->edit.setBounds(coreplayer::SRECT{0, twips(width), 0, twips(height)});
    coreplayer::syncEditTextBounds(*o);
    o->matrix.tx = twips(x);
    o->matrix.ty = twips(y);
    o->markChanged(SObject::kChangeGeneral);
    return o;
}

} // namespace avm1
