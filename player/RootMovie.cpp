/*
 * Builds the root movie by pushing a whole file through a ScriptPlayer in one pass, then answers
 * frame and stage questions from it. create() announces the movie to the player and places it
 * under the stage's root before any data arrives, and judges the result only once the load is
 * completed.
 */
#include "player/RootMovie.h"

#include "player/CorePlayer.h"

#include "player/movie/DisplayList.h"

namespace coreplayer {

RootMovie::RootMovie(CorePlayer& player, const std::string& url) : movie_(&player) { movie_.setUrl(url); }

std::unique_ptr<PlayerMovie> RootMovie::create(CorePlayer& player, std::vector<uint8_t>&& bytes, const std::string& url,
                                               std::string& error) {
    auto root = std::make_unique<RootMovie>(player, url);
    // The player gets a bare pointer; `root` keeps ownership, so a failed load destroys the movie
    // on return.
    player.rootMovieLoading(root.get());
    ScriptPlayer& m = root->movie_;
    // The movie's timeline root is a node of its own at depth 0 under the
    // stage's root, beside what script adds to the stage.
    if (DisplayList* list = player.mainDisplayList()) {
        m.setParentObject(list->getRoot());
        m.setDepth(0);
    }
    m.setBytesTotal(int32_t(bytes.size() > 0x7FFFFFFF ? 0x7FFFFFFF : bytes.size()));
    // The whole file is at hand: one chunk.
    m.dataReceived(bytes.data(), int32_t(bytes.size() > 0x7FFFFFFF ? 0x7FFFFFFF : bytes.size()), true);
    m.streamEnded();
    m.loadCompleted(true);
    // Data recognised as SWF can still fail by its status or an unread header; the first
    // diagnostic then becomes the error text.
    if (m.contentKind() != ScriptPlayer::kSwf || m.loadStatus() != ScriptPlayer::kStatusOk || !m.headerRead()) {
        if (m.contentKind() != ScriptPlayer::kSwf)
            error = "not a SWF movie";
        else
            error = m.diagnostics().empty() ? "not a SWF movie" : m.diagnostics().front().message;
        return nullptr;
    }
    for (const MovieDiagnostic& d : m.diagnostics())
        player.logLine("Movie warning: " + d.message + "\r\n");
    return root;
}

double RootMovie::frameInterval() const {
    // Keeps the interval above zero for callers.
    double ms = movie_.msPerFrame();
    return ms > 0 ? ms : 1.0;
}

int RootMovie::stageWidth() const {
    int32_t w = 0, h = 0;
    return movie_.getFrameSize(&w, &h) ? w : 0;
}

int RootMovie::stageHeight() const {
    int32_t w = 0, h = 0;
    return movie_.getFrameSize(&w, &h) ? h : 0;
}

} // namespace coreplayer
