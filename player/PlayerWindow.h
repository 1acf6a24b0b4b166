#pragma once
// A window of the player as the core sees it: the host view that draws it
// and the display list that view shows. The component factory makes them
// (ComponentFactory::createView, then createWindow); headless players have
// none.
#include "render/raster/Geometry.h"

namespace coreplayer {

class DisplayList;
class View;

class PlayerWindow {
public:
    virtual ~PlayerWindow() = default;
    virtual View* view() const = 0;
    virtual DisplayList* displayList() const = 0;
    // Whether the view follows the pointer with cursor changes, and the
    // cursor kind it shows now.
    virtual bool wantsCursorUpdates() const { return false; }
    virtual int computeCursor() const { return 0; }
    // Where the caret of the focused editable field is and the field's
    // bounds (stage twips), so that a soft keyboard leaves them visible.
    // A window without one ignores it.
    virtual void revealTextCaret(const SRECT& /*caret*/, const SRECT& /*fieldBounds*/) {}
};

} // namespace coreplayer
