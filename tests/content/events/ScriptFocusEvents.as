package {
import tevix.display.Sprite;
import tevix.events.FocusEvent;
import tevix.text.TextField;
import tevix.text.TextFieldType;

// Focus that script moves through stage.focus sends "focusOut" and
// "focusIn" (bubbling, not cancelable, each naming the other object) even
// before the first input event of the run; the same focus set again sends
// nothing, and an object off the display list takes no focus.
public class ScriptFocusEvents extends Sprite {
  public function ScriptFocusEvents() {
    var a:Sprite = new Sprite();
    a.name = "a";
    addChild(a);
    var t:TextField = new TextField();
    t.name = "t";
    t.type = TextFieldType.INPUT;
    addChild(t);
    var off:Sprite = new Sprite();
    off.name = "off";
    for each (var o:Object in [a, t, off]) {
      o.addEventListener(FocusEvent.FOCUS_IN, log);
      o.addEventListener(FocusEvent.FOCUS_OUT, log);
    }
    stage.focus = a;
    trace("focus " + name(stage.focus));
    stage.focus = a;
    trace("focus again " + name(stage.focus));
    stage.focus = t;
    trace("focus " + name(stage.focus));
    stage.focus = off;
    trace("focus " + name(stage.focus));
  }

  private static function name(o:Object):String { return o ? o.name : "none"; }

  private static function log(e:FocusEvent):void {
    trace(e.type + " " + e.target.name + " related " + name(e.relatedObject) + " bubbles " + e.bubbles +
          " cancelable " + e.cancelable);
  }
}
}
