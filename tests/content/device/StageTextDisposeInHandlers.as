// qel: --frames 20 --input @DIR@/stagetext-dispose-input.txt
// swf-version: 15
// StageTexts disposed by their own listeners ("complete", "change",
// "focusIn"): the view leaves the stage, the typing that follows reaches no
// one, and later members throw 3694.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.FocusEvent;
import tevix.geom.Rectangle;
import tevix.text.StageText;

public class StageTextDisposeInHandlers extends Sprite {
    private static function state(name:String, st:StageText):void {
        var text:String;
        try {
            text = st.text;
        } catch (e:Error) {
            text = "error " + e.errorID;
        }
        trace(name + ": stage " + st.stage + ", text " + text);
    }

    public function StageTextDisposeInHandlers() {
        var onComplete:StageText = new StageText();
        onComplete.addEventListener(Event.COMPLETE, function (e:Event):void {
            trace("complete: disposing");
            onComplete.dispose();
        });
        onComplete.viewPort = new Rectangle(0, 300, 100, 30);
        onComplete.stage = stage;

        var onChange:StageText = new StageText();
        onChange.addEventListener(Event.CHANGE, function (e:Event):void {
            trace("change '" + onChange.text + "': disposing");
            onChange.dispose();
        });
        onChange.viewPort = new Rectangle(0, 0, 100, 30);
        onChange.stage = stage;

        var onFocus:StageText = new StageText();
        onFocus.addEventListener(FocusEvent.FOCUS_IN, function (e:Event):void {
            trace("focusIn: disposing");
            onFocus.dispose();
        });
        onFocus.viewPort = new Rectangle(0, 100, 100, 30);
        onFocus.stage = stage;

        var last:StageText = new StageText();
        last.addEventListener(Event.CHANGE, function (e:Event):void { trace("last change '" + last.text + "'"); });
        last.viewPort = new Rectangle(0, 200, 100, 30);
        last.stage = stage;

        var frames:int = 0;
        addEventListener(Event.ENTER_FRAME, function (e:Event):void {
            if (++frames != 18) return;
            state("disposed on complete", onComplete);
            state("disposed on change", onChange);
            state("disposed on focusIn", onFocus);
            state("last", last);
            trace("stage children: " + stage.numChildren);
        });
    }
}
}
