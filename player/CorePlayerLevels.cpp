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

namespace coreplayer {

void CorePlayer::replaceRootAfterTick(std::vector<uint8_t> bytes, std::string url) {
    if (shutDown_)
        return;
    // The last request of the tick holds.
    rootChange_.due = true;
    rootChange_.bytes = std::move(bytes);
    rootChange_.url = std::move(url);
}

void CorePlayer::runRootChange() {
    if (!rootChange_.due || shutDown_ || aborted_)
        return;
    RootChange change = std::move(rootChange_);
    rootChange_ = RootChange();
    if (change.bytes.empty()) {
        // Level 0 unloaded: the stage stays, empty, until content comes.
        enter([&] { unloadRootContent(); });
        return;
    }
    // The old content goes with the root it replaces (its objects, streams,
    // queued requests and levels); the new movie's rate times the frames.
    LoadResult loaded = loadRootMovieBytes(std::move(change.bytes), change.url);
    if (!loaded.ok)
        logLine("Cannot load movie " + change.url + " into level 0: " + loaded.error + "\r\n");
}

} // namespace coreplayer
