#include "player/TimelineSoundTransform.h"

#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"

namespace coreplayer {

SoundXform combineSoundXforms(const SoundXform& a, const SoundXform& b) {
    SoundXform r;
    r.volume = int32_t(int64_t(a.volume) * b.volume / 100);
    r.ll = int32_t((int64_t(a.ll) * b.ll + int64_t(a.lr) * b.rl) / 100);
    r.lr = int32_t((int64_t(a.ll) * b.lr + int64_t(a.lr) * b.rr) / 100);
    r.rl = int32_t((int64_t(a.rl) * b.ll + int64_t(a.rr) * b.rl) / 100);
    r.rr = int32_t((int64_t(a.rl) * b.lr + int64_t(a.rr) * b.rr) / 100);
    return r;
}

SoundXform timelineSoundXform(const ScriptThread& timeline) {
    // From the timeline's root object up to the stage's root (which takes
    // no part): each timeline on the way applies its own transform, the
    // outer ones after the inner. The main timeline's node names its movie
    // by its character alone.
    const SObject* n = timeline.rootObject();
    return n ? nodeSoundXform(n) : ownSoundXform(timeline);
}

SoundXform nodeSoundXform(const SObject* n) {
    SoundXform x;
    for (; n && !(n->displayList && n == n->displayList->getRoot()); n = n->parent) {
        const ScriptThread* t = nullptr;
        if (n->thread && n->thread->rootObject() == n)
            t = n->thread;
        else if (n->character && n->character->kind == kCharMovieRoot && n->character->player &&
                 n->character->player->rootObject() == n)
            t = n->character->player;
        if (t) {
            x = combineSoundXforms(ownSoundXform(*t), x);
        } else if (n->hasPrivateAux()) {
            // A sprite made by script keeps its mix on its node.
            x = combineSoundXforms(soundXformOf(n->scriptSoundMix()), x);
        }
    }
    return x;
}

SoundXform ownSoundXform(const ScriptThread& timeline) {
    const TimelineSoundState* state = timeline.soundStateIfAny();
    return state ? soundXformOf(state->mix) : SoundXform();
}

SoundXform soundXformOf(const TimelineSoundMix& m) {
    SoundXform x;
    x.volume = m.volume;
    x.ll = m.ll;
    x.lr = m.lr;
    x.rl = m.rl;
    x.rr = m.rr;
    return x;
}

} // namespace coreplayer
