// The script side of display objects as far as events need it: the parent
// chain the event flow climbs, the frame scripts of movie clips, and the
// loader info that carries uncaught-error events. The native display list
// binds to these classes; until an object is bound, its children are the
// ones script added.
package tevix.display {

import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.UncaughtErrorEvents;
import tevix.events.player_internal;

use namespace player_internal;

public class LoaderInfo extends EventDispatcher {
    private var m_uncaught:UncaughtErrorEvents = new UncaughtErrorEvents();
    public function get uncaughtErrorEvents():UncaughtErrorEvents { return m_uncaught; }
}

public class DisplayObject extends EventDispatcher {
    player_internal var m_parent:DisplayObjectContainer = null;
    private var m_name:String = null;

    public function DisplayObject() {}

    public function get parent():DisplayObjectContainer { return m_parent; }
    public function get name():String { return m_name; }
    public function set name(value:String):void { m_name = value; }
    public function get loaderInfo():LoaderInfo { return PlayerGlue.rootInfo(); }
    public function get root():DisplayObject {
        var d:DisplayObject = this;
        while (d.m_parent != null) d = d.m_parent;
        return d;
    }

    override player_internal function flowParent():EventDispatcher { return m_parent; }
}

public class InteractiveObject extends DisplayObject {
    public function InteractiveObject() {}
}

public class DisplayObjectContainer extends InteractiveObject {
    private var m_children:Array = [];

    public function DisplayObjectContainer() {}

    public function get numChildren():int { return m_children.length; }

    public function addChild(child:DisplayObject):DisplayObject {
        return addChildAt(child, m_children.length);
    }

    public function addChildAt(child:DisplayObject, index:int):DisplayObject {
        if (child == null) PlayerGlue.throwError(TypeError, 2007, "child");
        if (child === this) PlayerGlue.throwError(ArgumentError, 2024);
        for (var p:DisplayObjectContainer = m_parent; p != null; p = p.m_parent)
            if (p === child) PlayerGlue.throwError(ArgumentError, 2150);
        if (child.m_parent != null) child.m_parent.removeChild(child);
        if (index < 0 || index > m_children.length) PlayerGlue.throwError(RangeError, 2006);
        m_children.splice(index, 0, child);
        child.m_parent = this;
        return child;
    }

    public function removeChild(child:DisplayObject):DisplayObject {
        var at:int = m_children.indexOf(child);
        if (at < 0) PlayerGlue.throwError(ArgumentError, 2025);
        m_children.splice(at, 1);
        child.m_parent = null;
        return child;
    }

    public function getChildAt(index:int):DisplayObject {
        if (index < 0 || index >= m_children.length) PlayerGlue.throwError(RangeError, 2006);
        return m_children[index];
    }

    public function contains(child:DisplayObject):Boolean {
        for (var d:DisplayObject = child; d != null; d = d.m_parent)
            if (d === this) return true;
        return false;
    }
}

public class Sprite extends DisplayObjectContainer {
    public function Sprite() {}
}

public class MovieClip extends Sprite {
    private var m_frameScripts:Array = [];
    player_internal var m_currentFrame:int = 1;

    public function MovieClip() {}

    public function get currentFrame():int { return m_currentFrame; }

    // Pairs of (zero-based frame, function); a null function clears the frame.
    public function addFrameScript(...pairs):void {
        for (var i:int = 0; i + 1 < pairs.length; i += 2) {
            var frame:int = int(pairs[i]);
            if (frame < 0) continue;
            m_frameScripts[frame] = pairs[i + 1] as Function;
        }
    }

    player_internal function hasFrameScript(frame:int):Boolean {
        return m_frameScripts[frame - 1] is Function;
    }

    // Runs the script of a one-based frame, with the clip as receiver.
    player_internal function runFrameScript(frame:int):void {
        m_currentFrame = frame;
        var f:Function = m_frameScripts[frame - 1] as Function;
        if (f != null) f.call(this);
    }
}

public class Stage extends DisplayObjectContainer {
    public function Stage() {}
}

}

