// qel: --frames 40 --input @DIR@/TypedLimit.input
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.text.TextField;

// Typed text against maxChars: a field of limit 2 takes two of three typed
// letters, one of limit -1 takes none, and script text ignores the limit.
public class TypedLimit extends Sprite {
    public function TypedLimit() {
        var two:TextField = field(2);
        var none:TextField = field(-1);
        none.y = 40;
        stage.focus = two;
        var frames:int = 0;
        addEventListener(Event.ENTER_FRAME, function (e:Event):void {
            frames++;
            if (frames == 11) {
                trace("limit 2: [" + two.text + "]");
                stage.focus = none;
            } else if (frames == 30) {
                trace("limit -1: [" + none.text + "] maxChars " + none.maxChars);
                none.text = "by script";
                trace("script text: [" + none.text + "]");
            }
        });
    }

    private function field(limit:int):TextField {
        var t:TextField = new TextField();
        t.type = "input";
        t.maxChars = limit;
        addChild(t);
        return t;
    }
}
}
