#pragma once
// Video display objects: a timeline's video character shows the frame its
// ratio names, decoded from the character's VideoFrame tags; a script Video
// shows the pictures of the feed attached to it. Both draw their current
// picture scaled to the object's size.
#include "player/VideoService.h"
#include "player/movie/SObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace coreplayer {

class PlayerAvmCore;

struct VideoNodeState final : SObjectVideoState {
    explicit VideoNodeState(SObject* n);
    ~VideoNodeState() override;

    SObject* node;
    std::shared_ptr<VideoFeed> feed;            // the attached source's pictures
    std::unique_ptr<VideoFrameDecoder> decoder; // a timeline character's
    int32_t decodedFrame = -1;                  // the character frame the decoder holds
    bool noDecoder = false;                     // the codec has none: nothing shows
    bool cleared = false;                       // Video.clear: nothing until the next picture
    uint64_t clearedSerial = 0;                 // the feed's picture or the character frame cleared
    int32_t width = 0, height = 0; // a script Video's size in pixels
    uint8_t flags = 0;             // bit 0 smoothing, bits 1-3 deblocking
    std::string lastError;
    // Resumed after a suspension while decoding: the character's frames are
    // passed over until the next key frame (the picture before stays).
    bool awaitingKey = false;
    // The picture size the last render-state event told (0 before the first
    // picture of the attached source).
    int32_t reportedWidth = 0, reportedHeight = 0;
};

// The node's state, made on first use.
VideoNodeState& videoStateOf(SObject& node);
// Shows the feed's pictures on the node (null: none).
void attachVideoFeed(SObject& node, std::shared_ptr<VideoFeed> feed);
// The picture the node shows now, decoding a timeline character's frames up
// to the one due; null when there is none.
const VideoPicture* currentVideoPicture(SObject& node);

// The player resumed after a suspension: every timeline character that was
// decoding waits for its next key frame.
void videoDecodersResumed();

// Video.clear: the node shows nothing until its source's next picture or,
// for a timeline's character, until another of its frames is due.
void clearVideo(SObject& node);

// A render-state event is due for a node whose picture is shown for the
// first time, or at a size other than the one last told. Takes one such
// node that has a script object `owned` accepts (its size counts as told
// from now on). False when none is due. Main thread only.
struct DueRenderState {
    SObject* node = nullptr;
    bool accelerated = false; // the pictures come from a platform decoder
    std::string codecInfo;    // the decoder's codec line ("" when it has none)
    bool stream = false;      // the pictures come from a stream
};
bool takeDueRenderState(const std::function<bool(const SObject&)>& owned, DueRenderState& out);
// Sends the due render-state events of the core's video nodes; installed by
// the script glue, called by the player before each render.
extern void (*videoRenderStatesDue)(PlayerAvmCore& core);

// Registers the drawer of video nodes with the render pass (once).
void installVideoDrawer();

} // namespace coreplayer
