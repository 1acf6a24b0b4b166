// Loops for the glue benchmark: child-list calls and property reads and
// writes on display objects, and the same operations on plain script
// objects standing for them.
package {
import tevix.display.Sprite;

public class GlueBench extends Sprite {
    private var holder:Sprite = new Sprite();
    private var child:Sprite = new Sprite();
    private var plainHolder:PlainNode = new PlainNode();
    private var plainChild:PlainNode = new PlainNode();

    public function GlueBench() {}

    public function addRemove(n:int):int {
        for (var i:int = 0; i < n; i++) {
            holder.addChild(child);
            holder.removeChild(child);
        }
        return holder.numChildren;
    }

    public function plainAddRemove(n:int):int {
        for (var i:int = 0; i < n; i++) {
            plainHolder.addChild(plainChild);
            plainHolder.removeChild(plainChild);
        }
        return plainHolder.numChildren;
    }

    public function properties(n:int):Number {
        var sum:Number = 0;
        for (var i:int = 0; i < n; i++) {
            child.x = i;
            child.y = i;
            sum += child.x + child.y;
        }
        return sum;
    }

    public function plainProperties(n:int):Number {
        var sum:Number = 0;
        for (var i:int = 0; i < n; i++) {
            plainChild.x = i;
            plainChild.y = i;
            sum += plainChild.x + plainChild.y;
        }
        return sum;
    }
}
}

package {
// A plain object with a child list and a position, checked as the display
// classes check theirs.
public class PlainNode {
    public var parent:PlainNode = null;
    private var kids:Array = [];
    private var px:Number = 0;
    private var py:Number = 0;

    public function get x():Number { return px; }
    public function set x(v:Number):void { px = Math.round(v * 20) / 20; }
    public function get y():Number { return py; }
    public function set y(v:Number):void { py = Math.round(v * 20) / 20; }
    public function get numChildren():int { return kids.length; }

    public function addChild(c:PlainNode):PlainNode {
        if (c == null) throw new TypeError("child");
        if (c.parent != null) c.parent.removeChild(c);
        kids.push(c);
        c.parent = this;
        return c;
    }

    public function removeChild(c:PlainNode):PlainNode {
        var at:int = kids.indexOf(c);
        if (at < 0) throw new ArgumentError("not a child");
        kids.splice(at, 1);
        c.parent = null;
        return c;
    }
}
}
