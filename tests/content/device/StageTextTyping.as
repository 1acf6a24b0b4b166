// qel: --frames 50 --input @DIR@/stagetext-input.txt
// swf-version: 15
// Typing through the input script: a tap begins editing (activating, focusIn,
// then activate when the keyboard is up), characters pass the restrict map
// and maxChars one edit at a time with a "change" each and no key events,
// deletions, the return key of a single-line StageText (keyDown and keyUp of
// Enter, then the keyboard goes down, userTriggered; a prevented keyDown
// keeps it up), a newline in a multi-line one, focus moving between them, a
// StageText whose activation is prevented, and the user closing the stage's
// keyboard. The stage's keyboard follows the view's.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.FocusEvent;
import tevix.events.KeyboardEvent;
import tevix.events.SoftKeyboardEvent;
import tevix.geom.Rectangle;
import tevix.text.StageText;
import tevix.text.StageTextInitOptions;

public class StageTextTyping extends Sprite {
    private var m_frame:int = 0;

    private function watch(name:String, st:StageText):void {
        var types:Array = [Event.CHANGE, FocusEvent.FOCUS_IN, FocusEvent.FOCUS_OUT, KeyboardEvent.KEY_DOWN,
                           KeyboardEvent.KEY_UP, SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATING,
                           SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATE, SoftKeyboardEvent.SOFT_KEYBOARD_DEACTIVATE,
                           Event.COMPLETE];
        for each (var t:String in types)
            st.addEventListener(t, function (e:Event):void {
                var line:String = name + " " + e.type + " bubbles " + e.bubbles + " cancelable " + e.cancelable;
                if (e is KeyboardEvent)
                    line += " keyCode " + KeyboardEvent(e).keyCode + " charCode " + KeyboardEvent(e).charCode;
                if (e is SoftKeyboardEvent)
                    line += " " + SoftKeyboardEvent(e).triggerType + ", stage keyboard " +
                            (stage.softKeyboardRect.height > 0 ? "up" : "down");
                if (e.type == Event.CHANGE) line += " '" + st.text + "'";
                trace(line);
            });
    }

    public function StageTextTyping() {
        var one:StageText = new StageText();
        one.restrict = "a-z";
        one.maxChars = 5;
        one.viewPort = new Rectangle(10, 10, 200, 30);
        watch("one", one);
        var prevented:int = 0;
        one.addEventListener(KeyboardEvent.KEY_DOWN, function (e:KeyboardEvent):void {
            if (prevented++ == 0) e.preventDefault();
        });
        one.stage = stage;

        var two:StageText = new StageText(new StageTextInitOptions(true));
        two.viewPort = new Rectangle(10, 110, 200, 60);
        watch("two", two);
        two.stage = stage;

        var three:StageText = new StageText();
        three.viewPort = new Rectangle(10, 210, 200, 30);
        watch("three", three);
        three.addEventListener(SoftKeyboardEvent.SOFT_KEYBOARD_ACTIVATING, function (e:Event):void {
            e.preventDefault();
        });
        three.stage = stage;

        var off:StageText = new StageText();
        watch("off", off);
        off.assignFocus();
        var locked:StageText = new StageText();
        watch("locked", locked);
        locked.editable = false;
        locked.stage = stage;
        locked.assignFocus();
        trace("assignFocus off stage or not editable: nothing");

        addEventListener(Event.ENTER_FRAME, function (e:Event):void {
            ++m_frame;
            if (m_frame == 45) {
                trace("one '" + one.text + "', two '" + escape(two.text) + "' selection " +
                      two.selectionAnchorIndex + " " + two.selectionActiveIndex + ", three '" + three.text + "'");
                trace("focus on one: " + (stage.focus != null && stage.focus.parent == stage));
                one.dispose();
                two.dispose();
                three.dispose();
                locked.dispose();
                trace("disposed: " + stage.numChildren);
            }
        });
    }
}
}
