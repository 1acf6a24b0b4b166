package {
import tevix.display.*;
import tevix.events.*;
import tevix.geom.Point;
import tevix.text.engine.*;
// The child-list methods of DisplayObjectContainer: the order of their
// checks (null, self, ancestor, index), their ranges (removeChildren's
// defaults and bounds), what a refused call leaves, and tabChildren's event
// only on a change.
public class ChildListRules extends Sprite {
  public function ChildListRules() {
    var c:Sprite;
    function kids(n:int):Sprite { c = new Sprite(); for (var i:int = 0; i < n; i++) { var k:Sprite = new Sprite(); k.name = "k" + i; c.addChild(k); } return c; }
    function order(s:Sprite):String { var a:Array = []; for (var i:int = 0; i < s.numChildren; i++) a.push(s.getChildAt(i).name); return a.join(","); }
    var rows:Array = [
      ["addChildAt 0 empty", function():* { c = new Sprite(); c.addChildAt(new Sprite(), 0); return c.numChildren; }],
      ["addChildAt 1 empty", function():* { c = new Sprite(); c.addChildAt(new Sprite(), 1); return c.numChildren; }],
      ["addChildAt -1", function():* { kids(2); c.addChildAt(new Sprite(), -1); return c.numChildren; }],
      ["addChildAt count", function():* { kids(2); c.addChildAt(new Sprite(), 2); return c.numChildren; }],
      ["addChild null", function():* { new Sprite().addChild(null); return "ok"; }],
      ["addChild self", function():* { c = new Sprite(); c.addChild(c); return "ok"; }],
      ["addChild grandparent", function():* { var g:Sprite = new Sprite(); var p:Sprite = new Sprite(); var ch:Sprite = new Sprite(); g.addChild(p); p.addChild(ch); ch.addChild(g); return "ok"; }],
      ["addChild parent", function():* { var p:Sprite = new Sprite(); var ch:Sprite = new Sprite(); p.addChild(ch); ch.addChild(p); return "ok"; }],
      ["addChildAt self bad index", function():* { c = new Sprite(); c.addChildAt(c, 5); return "ok"; }],
      ["addChildAt ancestor bad index", function():* { var p:Sprite = new Sprite(); var ch:Sprite = new Sprite(); p.addChild(ch); ch.addChildAt(p, 5); return "ok"; }],
      ["addChildAt null bad index", function():* { new Sprite().addChildAt(null, 5); return "ok"; }],
      ["removeChildren", function():* { kids(3).removeChildren(); return c.numChildren; }],
      ["removeChildren 2,1", function():* { kids(3).removeChildren(2, 1); return c.numChildren; }],
      ["removeChildren 0,5", function():* { kids(3).removeChildren(0, 5); return c.numChildren; }],
      ["removeChildren 1,2", function():* { kids(3).removeChildren(1, 2); return order(c); }],
      ["removeChildren -1", function():* { kids(3).removeChildren(-1); return c.numChildren; }],
      ["removeChildren 5", function():* { kids(3).removeChildren(5); return c.numChildren; }],
      ["removeChildren on empty", function():* { new Sprite().removeChildren(); return "ok"; }],
      ["getChildIndex non-child", function():* { kids(1).getChildIndex(new Sprite()); return "ok"; }],
      ["getChildIndex null", function():* { kids(1).getChildIndex(null); return "ok"; }],
      ["contains self", function():* { c = new Sprite(); return c.contains(c); }],
      ["contains null", function():* { return new Sprite().contains(null); }],
      ["contains grandchild", function():* { kids(1); var g:Sprite = new Sprite(); Sprite(c.getChildAt(0)).addChild(g); return c.contains(g); }],
      ["swapChildrenAt 0,0", function():* { kids(3).swapChildrenAt(0, 0); return order(c); }],
      ["swapChildrenAt 0,2", function():* { kids(3).swapChildrenAt(0, 2); return order(c); }],
      ["swapChildrenAt 0,3", function():* { kids(3).swapChildrenAt(0, 3); return order(c); }],
      ["swapChildren", function():* { kids(3); c.swapChildren(c.getChildAt(0), c.getChildAt(1)); return order(c); }],
      ["swapChildren null", function():* { kids(3); c.swapChildren(null, c.getChildAt(1)); return order(c); }],
      ["setChildIndex 3", function():* { kids(3); c.setChildIndex(c.getChildAt(0), 3); return order(c); }],
      ["setChildIndex 2", function():* { kids(3); c.setChildIndex(c.getChildAt(0), 2); return order(c); }],
      ["setChildIndex non-child", function():* { kids(3); c.setChildIndex(new Sprite(), 0); return order(c); }],
      ["setChildIndex non-child bad", function():* { kids(3); c.setChildIndex(new Sprite(), 7); return order(c); }],
      ["setChildIndex null", function():* { kids(3); c.setChildIndex(null, 0); return order(c); }],
      ["getChildAt 3", function():* { return kids(3).getChildAt(3); }],
      ["getChildAt -1", function():* { return kids(3).getChildAt(-1); }],
      ["removeChildAt 3", function():* { return kids(3).removeChildAt(3); }],
      ["removeChild non-child", function():* { return kids(3).removeChild(new Sprite()); }],
      ["removeChild null", function():* { return kids(3).removeChild(null); }],
      ["getChildByName null", function():* { return kids(3).getChildByName(null); }],
      ["getChildByName k1", function():* { return kids(3).getChildByName("k1").name; }],
      ["getChildByName none", function():* { return kids(3).getChildByName("zz"); }],
      ["getObjectsUnderPoint null", function():* { return new Sprite().getObjectsUnderPoint(null); }],
      ["getObjectsUnderPoint off-list", function():* { return new Sprite().getObjectsUnderPoint(new Point(1, 1)).length; }],
      ["areInaccessible null", function():* { return new Sprite().areInaccessibleObjectsUnderPoint(null); }],
      ["tabChildren", function():* { c = new Sprite(); var seen:int = 0; c.addEventListener("tabChildrenChange", function(e:Event):void { seen++; }); var a:Boolean = c.tabChildren; c.tabChildren = true; c.tabChildren = false; return a + " " + c.tabChildren + " events " + seen; }],
      ["TextLine tabChildren and textSnapshot", function():* { var l:TextLine = new TextBlock(new TextElement("hi", new ElementFormat())).createTextLine(); return l.tabChildren + " " + l.textSnapshot; }],
      ["TextLine set tabChildren", function():* { new TextBlock(new TextElement("hi", new ElementFormat())).createTextLine().tabChildren = false; return "set"; }],
      ["move moves", function():* { var a:Sprite = kids(2); var b:Sprite = new Sprite(); var k:DisplayObject = a.getChildAt(0); b.addChild(k); return a.numChildren + " " + (k.parent == b); }]
    ];
    for each (var r:Array in rows) {
      var out:String;
      try { out = String(r[1]()); } catch (e:Error) { out = "threw " + e.name + " " + e.errorID; }
      trace(r[0] + ": " + out);
    }
  }
}
}
