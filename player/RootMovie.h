#pragma once
// The root movie: a movie-library ScriptPlayer fed with the bytes of the
// file, its timeline bound to the root of the player's main display list.
#include "player/PlayerMovie.h"

#include "player/movie/ScriptPlayer.h"

namespace coreplayer {

class RootMovie final : public PlayerMovie {
public:
    RootMovie(CorePlayer& player, const std::string& url);
    // The movie of the bytes, or null with `error` set when they are not one.
    static std::unique_ptr<PlayerMovie> create(CorePlayer& player, std::vector<uint8_t>&& bytes,
                                               const std::string& url, std::string& error);

    int swfVersion() const override { return movie_.getSWFVersion(); }
    double frameRate() const override { return movie_.frameRate(); }
    double frameInterval() const override;
    int frameCount() const override { return movie_.frameCount(); }
    int currentFrame() const override { return movie_.currentFrame(); }
    void advanceFrame() override { movie_.advanceFrame(); }
    bool isAs3() const override { return movie_.isAS3(); }
    int stageWidth() const override;
    int stageHeight() const override;
    void reset() override { movie_.reset(); }
    ScriptPlayer* scriptPlayer() override { return &movie_; }

private:
    ScriptPlayer movie_;
};

} // namespace coreplayer
