// swf-version: 9
package {
import tevix.desktop.Clipboard;
import tevix.display.Sprite;

// Content before SWF 10 gets false from setData without a format, and its
// missing data meets the format's own check (2007); a custom format takes it.
public class ClipboardNullsSwf9 extends Sprite {
  public function ClipboardNullsSwf9() {
    var c:Clipboard = new Clipboard();
    for each (var args:Array in [[null, "x"], ["qel:text", null], ["qel:html", null], ["custom", null]]) {
      try {
        trace(args + ": " + c.setData(args[0], args[1]));
      } catch (e:Error) {
        trace(args + ": " + Object(e).constructor + " " + e.errorID);
      }
    }
  }
}
}
