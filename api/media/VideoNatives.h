// Video: the script object of a video display object. Its node shows a
// timeline video character's frames or the pictures of an attached source
// (player/VideoDisplay.h).
#pragma once

#include "api/display/DisplayObjects.h"

#include "vm/ClassClosure.h"

namespace coreplayer {

class VideoClass : public skarvel::ClassClosure {
public:
    explicit VideoClass(skarvel::VTable* cvtable);
};

class VideoObject : public DisplayObjectObject {
public:
    VideoObject(skarvel::VTable* ivtable, skarvel::ScriptObject* delegate);

    // ---- Natives -----------------------------------------------------------
    void ctor(int32_t width, int32_t height);
    int32_t get_deblocking();
    void set_deblocking(int32_t value);
    bool get_smoothing();
    void set_smoothing(bool value);
    int32_t get_videoWidth();
    int32_t get_videoHeight();
    void clear();
    // A NetStream's or a Camera's pictures; null detaches.
    void attachSource(skarvel::Atom source);
};

} // namespace coreplayer
