#include "player/CorePlayer.h"
#include "player/PlayerMovie.h"

namespace coreplayer {

ScriptPlayer* CorePlayer::findLevel(int level) {
    if (level != 0 || !rootMovie())
        return nullptr;
    return rootMovie()->scriptPlayer();
}

} // namespace coreplayer
