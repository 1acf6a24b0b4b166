// The document of a four-frame movie (built by morph_shape_test) whose
// timeline places a morph shape named "m" at ratio 0, keeps it there for
// frame 2 and moves it to the half and the end of its morph: script sees one MorphShape object whose
// size follows the ratio. Script may not make a MorphShape itself, and
// Accessibility reports no assistive technology.
package {
import tevix.accessibility.Accessibility;
import tevix.accessibility.AccessibilityProperties;
import tevix.display.DisplayObject;
import tevix.display.MorphShape;
import tevix.display.MovieClip;

public class MorphShapes extends MovieClip {
    private var first:DisplayObject;

    public function MorphShapes() {
        addFrameScript(1, shown, 2, shown, 3, last);
    }

    private function attempt(what:String, f:Function):void {
        try {
            f();
            trace(what + ": no error");
        } catch (e:Error) {
            trace(what + ": " + e.errorID + " " + Object(e).constructor + " " + e.message);
        }
    }

    private function shown():void {
        var m:DisplayObject = getChildByName("m");
        if (first == null) first = m;
        trace("frame " + currentFrame + ": " + (m is MorphShape) + ", same " + (m == first) + ", width " +
              Math.round(m.width * 100) / 100 + ", height " + Math.round(m.height * 100) / 100);
    }

    private function last():void {
        shown();
        stop();
        attempt("new MorphShape", function ():void { new MorphShape(); });
        trace("accessibility active " + Accessibility.active);
        attempt("updateProperties", function ():void { Accessibility.updateProperties(); });
        attempt("sendEvent", function ():void { Accessibility.sendEvent(first, 0, 0); });
        attempt("new Accessibility", function ():void { new Accessibility(); });
        var p:AccessibilityProperties = new AccessibilityProperties();
        p.name = "morph";
        first.accessibilityProperties = p;
        trace("properties kept " + (first.accessibilityProperties == p) + " " + first.accessibilityProperties.name +
              ", silent " + p.silent + ", description '" + p.description + "'");
        trace("morph: done");
    }
}
}
