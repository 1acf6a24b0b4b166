// qel: --frames 2
// sanitize: skip
package {
import tevix.display.DisplayObject;
import tevix.display.Sprite;
import tevix.events.Event;
// Fifty thousand children re-ordered one call at a time: setChildIndex to
// the front, to the back and across the middle, swapChildren and
// swapChildrenAt of pairs far apart. The order script sees matches a plain
// array given the same moves; moves within a list send no events.
public class ReorderMany extends Sprite {
  public function ReorderMany() {
    var host:Sprite = new Sprite();
    addChild(host);
    var order:Array = [];
    var events:int = 0;
    host.addEventListener(Event.ADDED, function(e:Event):void { events++; });
    host.addEventListener(Event.REMOVED, function(e:Event):void { events++; });
    for (var i:int = 0; i < 50000; i++) {
      var s:Sprite = new Sprite();
      s.name = "c" + i;
      host.addChild(s);
      order.push(s);
    }
    events = 0;
    var n:int = order.length;
    function move(c:DisplayObject, to:int):void {
      host.setChildIndex(c, to);
      order.splice(order.indexOf(c), 1);
      order.splice(to, 0, c);
    }
    function check(what:String):void {
      var same:Boolean = host.numChildren == order.length;
      for (var k:int = 0; same && k < order.length; k++)
        same = host.getChildAt(k) == order[k] && (k % 499 != 0 || host.getChildIndex(order[k]) == k);
      trace(what + ": in order " + same + ", first " + host.getChildAt(0).name + ", last " +
            host.getChildAt(n - 1).name + ", events " + events);
    }
    for (i = 0; i < 200; i++) move(order[n - 1], 0);
    for (i = 0; i < 200; i++) move(order[0], n - 1);
    for (i = 0; i < 200; i++) move(order[(i * 7919) % n], (i * 104729) % n);
    check("setChildIndex");
    // Many moves unchecked, then a check: what a long run of them leaves.
    for (i = 0; i < 20000; i++) host.setChildIndex(host.getChildAt(n - 1), 0);
    for (i = 0; i < 20000; i++) order.unshift(order.pop());
    check("20,000 to the front");
    for (i = 0; i < 20000; i++) {
      var a:int = (i * 7919) % n, b:int = n - 1 - (i * 31) % n;
      host.swapChildren(order[a], order[b]);
      var t:DisplayObject = order[a]; order[a] = order[b]; order[b] = t;
    }
    check("swapChildren");
    for (i = 0; i < 20000; i++) {
      var x:int = (i * 104729) % n, y:int = (i * 13) % n;
      host.swapChildrenAt(x, y);
      var u:DisplayObject = order[x]; order[x] = order[y]; order[y] = u;
    }
    check("swapChildrenAt");
    var err:String = "none";
    try { host.setChildIndex(order[0], n); } catch (e:RangeError) { err = "RangeError " + e.errorID; }
    trace("past the end: " + err);
  }
}
}
