// qel: --frames 6
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.text.TextField;

// Without the focus a field draws its selection only when it always shows
// it: losing the focus collapses the selection of a plain field (it is
// remembered, and the getters report it), while a field set to always show
// it keeps it drawn. Turning the setting on while unfocused shows the
// remembered selection; turning it off hides it again.
public class AlwaysShowSelection extends Sprite {
    private var plain:BitmapData;

    private function field(always:Boolean, y:Number):TextField {
        var t:TextField = new TextField();
        t.type = "input";
        t.text = "selected words";
        t.width = 150;
        t.height = 20;
        t.y = y;
        t.alwaysShowSelection = always;
        addChild(t);
        return t;
    }
    private function shot(t:TextField):BitmapData {
        var bd:BitmapData = new BitmapData(150, 20, false, 0xFFFFFF);
        bd.draw(t);
        return bd;
    }
    private function looks(t:TextField):String {
        return shot(t).compare(plain) == 0 ? "no selection drawn" : "selection drawn";
    }

    public function AlwaysShowSelection() {
        var a:TextField = field(false, 0);
        var b:TextField = field(true, 30);
        var c:TextField = field(false, 60);
        plain = shot(c);
        addEventListener(Event.ENTER_FRAME, function once(e:Event):void {
            removeEventListener(Event.ENTER_FRAME, once);
            trace("setting kept: " + a.alwaysShowSelection + " " + b.alwaysShowSelection);
            for each (var t:TextField in [a, b]) {
                stage.focus = t;
                t.setSelection(0, 8);
                trace("focused: " + looks(t));
                stage.focus = null;
                trace("unfocused, always " + t.alwaysShowSelection + ": " + looks(t) + ", getters " +
                      t.selectionBeginIndex + "," + t.selectionEndIndex);
            }
            a.alwaysShowSelection = true;
            trace("turned on unfocused: " + looks(a) + ", getters " + a.selectionBeginIndex + "," + a.selectionEndIndex);
            a.alwaysShowSelection = false;
            trace("turned off unfocused: " + looks(a) + ", getters " + a.selectionBeginIndex + "," + a.selectionEndIndex);
        });
    }
}
}
