// qel: --frames 2
// sanitize: skip
package {
import tevix.display.DisplayObject;
import tevix.display.Sprite;
// Fifty thousand children added one after the other to one sprite, then
// some put in front, in the middle and taken away: the order script sees
// is the order they were put in, whichever way each was added.
public class ManyChildren extends Sprite {
  public function ManyChildren() {
    var host:Sprite = new Sprite();
    addChild(host);
    var order:Array = [];
    for (var i:int = 0; i < 50000; i++) {
      var s:Sprite = new Sprite();
      s.name = "c" + i;
      host.addChild(s);
      order.push(s);
    }
    trace("children " + host.numChildren);
    var first:Sprite = new Sprite();
    host.addChildAt(first, 0);
    order.unshift(first);
    var middle:Sprite = new Sprite();
    host.addChildAt(middle, 25000);
    order.splice(25000, 0, middle);
    host.removeChild(order[100]);
    order.splice(100, 1);
    var last:DisplayObject = order[7];
    host.addChild(last); // moves it to the end
    order.splice(7, 1);
    order.push(last);
    for (i = 0; i < 1000; i++) {
      var more:Sprite = new Sprite();
      host.addChild(more);
      order.push(more);
    }
    var same:Boolean = host.numChildren == order.length;
    for (i = 0; same && i < order.length; i++)
      same = host.getChildAt(i) == order[i] && (i % 997 != 0 || host.getChildIndex(order[i]) == i);
    trace("children " + host.numChildren + ", in order " + same);
    trace("by name " + (host.getChildByName("c49999") == order[order.length - 1002]));
  }
}
}
