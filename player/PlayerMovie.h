#pragma once
// The root movie as the player core sees it: its header facts and a timeline
// that advances one frame at a time. RootMovie puts the movie library's
// ScriptPlayer behind it; a host may supply another (tests, synthetic content).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

class CorePlayer;
class ScriptPlayer;

class PlayerMovie {
public:
    virtual ~PlayerMovie() = default;
    virtual int swfVersion() const = 0;
    // Frames per second as the header gives it (8.8 fixed).
    virtual double frameRate() const = 0;
    // Milliseconds per frame (1000 / rate; a rate of 0 is read as the fastest).
    virtual double frameInterval() const = 0;
    virtual int frameCount() const = 0;
    // 0-based frame the timeline shows.
    virtual int currentFrame() const = 0;
    // Advances the timeline by one frame (loops at the end, as timelines do).
    virtual void advanceFrame() = 0;
    virtual bool isAs3() const = 0;
    // Stage size in pixels.
    virtual int stageWidth() const = 0;
    virtual int stageHeight() const = 0;
    // Drops the content (root unload).
    virtual void reset() = 0;
    // The movie library's movie behind it, when there is one.
    virtual ScriptPlayer* scriptPlayer() { return nullptr; }
};

// Makes the root movie from the bytes of a file; answers null with `error`
// set for bytes that are not a movie.
using PlayerMovieFactory = std::unique_ptr<PlayerMovie> (*)(CorePlayer& player, std::vector<uint8_t>&& bytes,
                                                            const std::string& url, std::string& error);

} // namespace coreplayer
