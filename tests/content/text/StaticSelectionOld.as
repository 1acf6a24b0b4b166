// movie: built
// swf-version: 9
// Before SWF 10 a text field made from static text is not part of a
// snapshot: only the static texts, in tab order.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.text.TextSnapshot;

public class StaticSelectionOld extends Sprite {
    public var clip:Sprite; // the timeline's "clip"
    public function StaticSelectionOld() {
        addEventListener(Event.ENTER_FRAME, once);
    }

    private function once(e:Event):void {
        removeEventListener(Event.ENTER_FRAME, once);
        var s:TextSnapshot = Sprite(getChildByName("clip")).textSnapshot;
        trace("count " + s.charCount + " text " + s.getText(0, s.charCount) + " " + s.findText(0, "XY", true));
    }
}
}
