package {
import tevix.display.Sprite;
import tevix.text.*;
// Where script's line and point queries land on a field script made: the
// line's x after alignment with the two-pixel gutter in it, a point moved a
// pixel left and two up before it is looked up, a point in the text area
// below the last line on the last line, and -1 beside a centred line or
// outside the area.
public class PointQueries extends Sprite {
  public function PointQueries() {
    var t:TextField = new TextField();
    t.width = 200;
    t.text = "abc";
    function box(i:int):String { var r:* = t.getCharBoundaries(i); return r.x.toFixed(3) + "+" + r.width.toFixed(3); }
    function metrics():String { var m:TextLineMetrics = t.getLineMetrics(0); return m.x.toFixed(3) + " w " + m.width.toFixed(3); }
    trace("boxes " + box(0) + " " + box(1) + " " + box(2));
    trace("left line x " + metrics());
    var xs:Array = [];
    // The advances 6.756, 7.368 and 5.904 in whole device units from the
    // run's start: a covers 2 to 8, b to 16, c to 22; the point is taken a
    // pixel to the left.
    for each (var x:Number in [2.5, 3, 9.5, 10, 22.5, 23, 23.5]) xs.push(x + ":" + t.getCharIndexAtPoint(x, 10));
    trace("x " + xs.join(" "));
    var ys:Array = [];
    // The area runs from y 2 to 98; the line from 2 to 17; the point is
    // taken two pixels up.
    for each (var y:Number in [3, 4, 18, 19, 60, 100, 101]) ys.push(y + ":" + t.getCharIndexAtPoint(5, y) + "/" + t.getLineIndexAtPoint(5, y));
    trace("y " + ys.join(" "));
    var f:TextFormat = new TextFormat();
    f.align = "right";
    t.setTextFormat(f);
    trace("right line x " + metrics() + " box " + box(0));
    f.align = "center";
    t.setTextFormat(f);
    var first:Number = t.getCharBoundaries(0).x;
    trace("centre line x " + metrics() + " box " + box(0) + " left of it " + t.getCharIndexAtPoint(first, 10) + " on it " + t.getCharIndexAtPoint(first + 1.5, 10));
    var empty:TextField = new TextField();
    trace("empty " + empty.getCharIndexAtPoint(5, 5) + " " + empty.getLineIndexAtPoint(5, 5));
    var m:TextField = new TextField();
    m.multiline = true;
    m.text = "one\ntwo\nsix";
    trace("lines below " + m.getLineIndexAtPoint(5, 40) + " " + m.getLineIndexAtPoint(5, 80) + " char " + m.getCharIndexAtPoint(5, 80) + " second line x " + m.getLineMetrics(1).x);
  }
}
}
