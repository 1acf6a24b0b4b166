// qel: --frames 2
// sanitize: skip
package {
import tevix.display.DisplayObject;
import tevix.display.Sprite;
import tevix.events.Event;
// Fifty thousand children taken away one call at a time: from the front
// (removeChildAt(0)), from the back, by reference in a scattered order, and
// the rest with removeChildren. Every step keeps the order script sees and
// each removed child hears its removal once.
public class RemoveMany extends Sprite {
  public function RemoveMany() {
    var host:Sprite = new Sprite();
    addChild(host);
    var order:Array = [];
    var removed:int = 0, fromStage:int = 0;
    host.addEventListener(Event.REMOVED, function(e:Event):void { if (e.target.parent == host) removed++; });
    for (var i:int = 0; i < 50000; i++) {
      var s:Sprite = new Sprite();
      s.name = "c" + i;
      if (i % 1000 == 0) s.addEventListener(Event.REMOVED_FROM_STAGE, function(e:Event):void { fromStage++; });
      host.addChild(s);
      order.push(s);
    }
    for (i = 0; i < 10000; i++) {
      var front:DisplayObject = host.removeChildAt(0);
      if (front != order[0]) { trace("front " + i + " wrong"); break; }
      order.shift();
    }
    trace("after the front: " + host.numChildren + ", first " + host.getChildAt(0).name);
    for (i = 0; i < 10000; i++) {
      var back:DisplayObject = host.removeChildAt(host.numChildren - 1);
      if (back != order[order.length - 1]) { trace("back " + i + " wrong"); break; }
      order.pop();
    }
    trace("after the back: " + host.numChildren + ", last " + host.getChildAt(host.numChildren - 1).name);
    // Scattered: a step that walks the list from both ends to the middle.
    var lo:int = 0, hi:int = order.length - 1, doomed:Array = [];
    while (doomed.length < 20000) {
      doomed.push(order[lo]); lo += 3;
      doomed.push(order[hi]); hi -= 2;
      if (lo >= hi) break;
    }
    for (i = 0; i < doomed.length; i++) host.removeChild(doomed[i]);
    var kept:Array = [];
    for (i = 0; i < order.length; i++) if (order[i].parent == host) kept.push(order[i]);
    var same:Boolean = kept.length == host.numChildren;
    for (i = 0; same && i < kept.length; i++)
      same = host.getChildAt(i) == kept[i] && (i % 101 != 0 || host.getChildIndex(kept[i]) == i);
    trace("scattered: " + doomed.length + " gone, " + host.numChildren + " left, in order " + same);
    // A removed child asked for its place, and a child added back.
    var asked:String = "none";
    try { host.getChildIndex(doomed[5]); } catch (e:ArgumentError) { asked = "error " + e.errorID; }
    host.addChildAt(doomed[5], 1);
    trace("a removed child: " + asked + ", added back at " + host.getChildIndex(doomed[5]));
    host.removeChildren();
    trace("all gone: " + host.numChildren + ", removed heard " + removed + ", from stage heard " + fromStage);
  }
}
}
