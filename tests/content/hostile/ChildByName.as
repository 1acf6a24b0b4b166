// qel: --frames 1
// sanitize: skip
package {
import tevix.display.Shape;
import tevix.display.Sprite;
// getChildByName over 20,000 children, 1,000 times: the names are compared
// without making a text of each child's name, so the lookups cost no
// script time-out. The first child of a name wins, a renamed child is found
// by its new name only, and a removed one no more.
public class ChildByName extends Sprite {
  public function ChildByName() {
    var box:Sprite = new Sprite();
    for (var k:int = 0; k < 20000; k++) {
      var s:Shape = new Shape();
      s.name = "n" + (k % 19000);
      box.addChild(s);
    }
    var found:int = 0, missing:int = 0, first:int = 0;
    for (k = 0; k < 1000; k++) {
      var c:* = box.getChildByName(k % 2 == 0 ? "n" + (k * 9) : "absent" + k);
      if (c == null) missing++;
      else {
        found++;
        if (box.getChildIndex(c) == (k * 9) % 19000) first++;
      }
    }
    trace("found " + found + ", missing " + missing + ", the first of each name " + first);
    var last:* = box.getChildAt(19999);
    last.name = "renamed";
    trace("renamed: " + (box.getChildByName("renamed") == last) + ", old name finds the first: " +
          (box.getChildIndex(box.getChildByName("n999")) == 999));
    box.removeChild(last);
    trace("removed: " + box.getChildByName("renamed"));
    trace("unnamed first child: " + (box.getChildByName(box.getChildAt(0).name) == box.getChildAt(0)));
  }
}
}
