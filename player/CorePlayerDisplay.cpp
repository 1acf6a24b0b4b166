// The player's main display list and the placements the movie library asks
// for: tag handlers place, modify and remove objects through the MovieHost
// operations, which forward to the display list's placement.
#include "player/CorePlayer.h"
#include "player/PlayerDisplayHost.h"

#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayList.h"
#include "player/movie/Placement.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"

namespace coreplayer {

bool PlayerDisplayHost::describeCharacter(const CharacterDef* def, CharacterFacts& out) {
    if (!def)
        return false;
    out.kind = def->kind;
    out.ownedByObject = (def->flags & 1) != 0;
    if (def->player) {
        out.swfVersion = def->player->getSWFVersion();
        out.scriptMovie = def->player->isAS3();
    }
    out.shapeBounds = def->bounds;
    out.edgeBounds = def->edgeBounds;
    return true;
}

void PlayerDisplayHost::setContentInvalid() {
    DisplayHost::setContentInvalid();
    player_.setContentInvalid();
}

void CorePlayer::createDisplayList() {
    displayHost_ = std::make_unique<PlayerDisplayHost>(*this);
    mainDisplayList_ = std::make_unique<DisplayList>(displayHost_.get());
}

void CorePlayer::clearDisplayList() {
    if (mainDisplayList_) {
        mainDisplayList_->resetMouseState();
        mainDisplayList_->getRoot()->destroyChildren();
        mainDisplayList_->invalidateAll();
    }
}

SObject* CorePlayer::placeObject(SObject* parent, const PlaceRecord& record) {
    if (!mainDisplayList_)
        return nullptr;
    return Placement::placeObject(*mainDisplayList_, parent ? parent : mainDisplayList_->getRoot(), record);
}

SObject* CorePlayer::modifyObject(SObject* parent, const PlaceRecord& record) {
    if (!mainDisplayList_)
        return nullptr;
    return Placement::modifyObject(*mainDisplayList_, parent ? parent : mainDisplayList_->getRoot(), record);
}

void CorePlayer::removeObject(SObject* parent, int32_t depth) {
    if (mainDisplayList_)
        Placement::removeObjectAtDepth(*mainDisplayList_, parent ? parent : mainDisplayList_->getRoot(), depth,
                                       nullptr);
}

void CorePlayer::setBackgroundColor(uint32_t argb, int priority) {
    if (mainDisplayList_)
        mainDisplayList_->setBackgroundColor(argb, priority);
}

void CorePlayer::beginRewind(SObject* root) {
    if (mainDisplayList_)
        mainDisplayList_->beginRewind(root ? root : mainDisplayList_->getRoot());
}

void CorePlayer::endRewind(SObject*) {
    if (mainDisplayList_)
        mainDisplayList_->endRewind();
}

int CorePlayer::displayedObjects() const {
    int n = 0;
    if (mainDisplayList_)
        for (SObject* c = mainDisplayList_->getRoot()->firstChild; c; c = c->nextSibling)
            n++;
    return n;
}

} // namespace coreplayer
