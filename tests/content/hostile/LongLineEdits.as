// qel: --frames 10
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Rectangle;
import tevix.text.TextField;
import tevix.text.TextFormat;
// A long line edited piece by piece keeps the places of what lies before
// each edit and measures only what follows: appending many words to a
// field without word wrap costs what was appended, not the line each time.
// Every character's box matches that of a field given the whole text at
// once, after appends, insertions, deletions, formats, tabs and a password
// field.
// The appends go 1,000 a frame and each later part has a frame of its own:
// every frame keeps its own script time budget, so a slow build (such as
// the sanitizer's) on a loaded machine stays clear of the time-out.
public class LongLineEdits extends Sprite {
  private var a:TextField = new TextField();
  private var appended:int = 0;
  private var steps:Array;

  public function LongLineEdits() {
    a.width = 400;
    addChild(a);
    steps = [appending, edits, formats, password];
    addEventListener(Event.ENTER_FRAME, step);
    step(null);
  }

  private function step(event:Event):void {
    if (steps.length == 0) removeEventListener(Event.ENTER_FRAME, step);
    else steps[0]();
  }

  private function appending():void {
    for (var n:int = 0; n < 1000; n++, appended++)
      a.appendText("w" + appended + " ");
    if (appended < 5000) return;
    trace("appended: " + a.length + " characters, " + a.numLines + " line");
    trace("same as at once: " + sameBoxes(a, plainCopy(a), 0, a.length, 97));
    steps.shift();
  }

  private function edits():void {
    steps.shift();
    var k:int;
    var b:TextField = new TextField();
    b.width = 400;
    addChild(b);
    for (k = 0; k < 300; k++) {
      b.appendText("AVWAy.To" + k);
      if (k % 7 == 0) b.replaceText(b.length / 2, b.length / 2, "fi");
      if (k % 11 == 0) b.replaceText(3, 5, "");
      if (k % 13 == 0) b.replaceText(b.length - 2, b.length, "Wa");
    }
    trace("edited: " + sameBoxes(b, plainCopy(b), 0, b.length, 1));
  }

  private function formats():void {
    steps.shift();
    var k:int;
    var c:TextField = new TextField();
    c.width = 400;
    addChild(c);
    c.text = "start";
    var big:TextFormat = new TextFormat(null, 30);
    for (k = 0; k < 200; k++) {
      c.appendText(" p" + k);
      if (k % 25 == 0) c.setTextFormat(big, c.length - 2, c.length);
      if (k % 40 == 0) c.appendText("\t");
    }
    var copy:TextField = plainCopy(c);
    for (k = 0; k < c.length; k++)
      copy.setTextFormat(c.getTextFormat(k, k + 1), k, k + 1);
    trace("formats and tabs: " + sameBoxes(c, copy, 0, c.length, 1));
  }

  private function password():void {
    steps.shift();
    var k:int;
    var d:TextField = new TextField();
    d.displayAsPassword = true;
    addChild(d);
    for (k = 0; k < 100; k++) d.appendText("iW");
    var dc:TextField = plainCopy(d);
    dc.displayAsPassword = true;
    trace("password: " + sameBoxes(d, dc, 0, d.length, 1));
  }

  private function plainCopy(f:TextField):TextField {
    var t:TextField = new TextField();
    t.width = f.width;
    addChild(t);
    t.text = f.text;
    return t;
  }

  private function sameBoxes(x:TextField, y:TextField, from:int, to:int, step:int):Boolean {
    if (x.text != y.text) return false;
    for (var i:int = from; i < to; i += step) {
      var p:Rectangle = x.getCharBoundaries(i);
      var q:Rectangle = y.getCharBoundaries(i);
      if ((p == null) != (q == null)) return false;
      if (p != null && (p.x != q.x || p.width != q.width)) {
        trace("differs at " + i + ": " + p + " " + q);
        return false;
      }
    }
    return true;
  }
}
}
