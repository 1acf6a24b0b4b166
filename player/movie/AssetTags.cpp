// Export and import of assets between movies by linkage name.
#include <memory>

#include "player/movie/CharacterDef.h"
#include "player/movie/MovieHost.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"

namespace coreplayer {

namespace {
// Import chains resolve recursively on the main thread; the depth is the
// player's, shared by every movie.
int gImportNesting = 0;

struct NestingScope {
    NestingScope() { ++gImportNesting; }
    ~NestingScope() { --gImportNesting; }
};
} // namespace

void ScriptThread::exportAssets() {
    const uint16_t count = reader_.readU16();
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t id = reader_.readU16();
        std::unique_ptr<char[]> name = reader_.readStringCopy();
        if (reader_.error() || !name) return;
        if (CharacterDef* c = movie_->findCharacter(id)) movie_->setExport(name.get(), c);
    }
}

void ScriptThread::importAssets(int code) {
    NestingScope nesting;
    if (gImportNesting > ScriptPlayer::kMaxImportNesting) return;
    const int32_t urlAt = reader_.position();
    std::unique_ptr<char[]> url = reader_.readStringCopy();
    if (!url || !url[0] || !host_) return;
    movie_->importPosition_ = urlAt;
    movie_->importTagCode_ = code;
    movie_->importEnd_ = reader_.end();
    int level = host_->importLevel(movie_, url.get(), false);
    if (level < 0) {
        // ImportAssets2 asks for a load only when its first reserved byte is set.
        bool mayLoad = code != 71 || reader_.readU8() != 0;
        if (mayLoad) level = host_->importLevel(movie_, url.get(), true);
    }
    if (level < 0) {
        movie_->importPosition_ = 0;
        return;
    }
    movie_->importLevel_ = level;
    ScriptPlayer* source = host_->importSource(level);
    if (source && source != movie_ && source->isImportSourceReady(gImportNesting)) {
        movie_->resolveImportsChecked(source);
        if (!movie_->importPending()) return;
    }
    // Nothing of this timeline runs before the import.
    host_->holdActions(this);
}

bool ScriptThread::checkImportsReady() {
    ScriptPlayer* movie = movie_;
    if (!movie || movie->importLevel_ < 0) return true;
    if (!host_ || movie->importPermissionPending_) return false;
    ScriptPlayer* source = host_->importSource(movie->importLevel_);
    if (!source) return false;
    if (source == movie) {
        if (!movie->complete()) return false;
    } else {
        NestingScope nesting;
        if (gImportNesting > ScriptPlayer::kMaxImportNesting || !source->isImportSourceReady(gImportNesting))
            return false;
    }
    if (source == movie) movie->resolveImports(source, true);
    else movie->resolveImportsChecked(source);
    const bool ready = movie->importLevel_ < 0;
    // A level movie's tags after the import run now (its own loading ran
    // them up to the import).
    if (ready && movie->complete()) movie->runLevelTags();
    return ready;
}

} // namespace coreplayer
