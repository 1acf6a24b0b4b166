package {
import tevix.display.*;
import tevix.geom.Point;
import tevix.text.engine.*;
// Container edges: swapChildrenAt(0, 0) and moves within the list, a
// TextLine's tabChildren (read false by current code, its setter refused),
// and the points of getObjectsUnderPoint truncated to whole pixels: the
// shape covers x 10 to 11, and a point on a shape's right side is inside it,
// on its left side outside, so 11.9 (11) finds it where rounding would
// not, and 10.9 (10) does not where rounding would.
public class ContainerEdges extends Sprite {
  public function ContainerEdges() {
    var c:Sprite = new Sprite();
    addChild(c);
    var a:Sprite = new Sprite(); a.name = "a";
    var b:Sprite = new Sprite(); b.name = "b";
    c.addChild(a); c.addChild(b);
    c.graphics.beginFill(0); c.graphics.drawRect(10, 0, 1, 1); c.graphics.endFill();
    var line:TextLine = new TextBlock(new TextElement("x", new ElementFormat())).createTextLine();
    function order():String { return c.getChildAt(0).name + c.getChildAt(1).name; }
    var rows:Array = [
      ["swapChildrenAt 0 0", function():* { c.swapChildrenAt(0, 0); return order(); }],
      ["setChildIndex a 1", function():* { c.setChildIndex(a, 1); return order(); }],
      ["swapChildren", function():* { c.swapChildren(a, b); return order(); }],
      ["TextLine tabChildren", function():* { return line.tabChildren; }],
      ["TextLine tabChildren set", function():* { line.tabChildren = true; return "set"; }],
      ["under 10.9", function():* { return getObjectsUnderPoint(new Point(10.9, 0.5)).length; }],
      ["under 11.9", function():* { return getObjectsUnderPoint(new Point(11.9, 0.5)).length; }],
      ["under 9.9", function():* { return getObjectsUnderPoint(new Point(9.9, 0.5)).length; }]
    ];
    for each (var r:Array in rows) {
      var v:*;
      try { v = r[1](); } catch (e:Error) { v = e.name + " " + e.errorID; }
      trace(r[0] + ": " + v);
    }
  }
}
}
