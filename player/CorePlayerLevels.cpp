#include "player/CorePlayer.h"
#include "player/LegacyScriptSide.h"
#include "player/PlayerMovie.h"
#include "player/movie/ScriptPlayer.h"

namespace coreplayer {

ScriptPlayer* CorePlayer::findLevel(int level) {
    if (level > 0)
        return legacyScript_ ? legacyScript_->loadedLevel(level) : nullptr;
    if (level != 0 || !rootMovie())
        return nullptr;
    return rootMovie()->scriptPlayer();
}

void CorePlayer::movieStarted(ScriptPlayer* movie) {
    // Legacy movies: a SWF without script-VM code (images and sounds have none either).
    if (!movie || movie->isAS3() || movie->contentKind() != ScriptPlayer::kSwf || shutDown_)
        return;
    if (!legacyScript_ && legacyFactory_) {
        ownedLegacyScript_ = legacyFactory_(*this);
        legacyScript_ = ownedLegacyScript_.get();
    }
    if (legacyScript_)
        legacyScript_->movieArrived(movie);
}

} // namespace coreplayer
