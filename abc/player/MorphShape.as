// MorphShape: the display object of a morph shape the timeline placed; its
// ratio is the timeline's to set. Script cannot make one.
package tevix.display {

[native(cls="MorphShapeClass", instance="MorphShapeObject", methods="auto")]
public final class MorphShape extends DisplayObject {
    public function MorphShape() { super(); }
}

}

// Accessibility: no assistive technology is ever active on this host.
package tevix.accessibility {

import tevix.display.DisplayObject;
import tevix.errors.IllegalOperationError;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;

use namespace player_internal;

public final class Accessibility {
    public function Accessibility() { PlayerGlue.throwError(ArgumentError, 2012, "Accessibility"); }
    public static function get active():Boolean { return false; }
    public static function updateProperties():void { PlayerGlue.throwError(IllegalOperationError, 2014); }
    public static function sendEvent(source:DisplayObject, childID:uint, eventType:uint, nonHTML:Boolean = false):void {
        PlayerGlue.throwError(IllegalOperationError, 2014);
    }
}

// What a display object tells assistive technology about itself.
public class AccessibilityProperties {
    public var name:String = "";
    public var description:String = "";
    public var shortcut:String = "";
    public var silent:Boolean = false;
    public var forceSimple:Boolean = false;
    public var noAutoLabeling:Boolean = false;
    public function AccessibilityProperties() {}
}

}
