// qel: --frames 6 --png @OUT@/deep.png --input @DIR@/deep-transforms-input.txt
// sanitize: skip
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.FocusEvent;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;
// A chain of 150,000 sprites built by script. What walks the chain from a
// node up to the stage (the concatenated matrix and colour transform, the
// pixel bounds) or the whole chain down from its top (bounds through 3D, a
// new width, hit tests of objects, the tab order of a Tab key, the focus)
// runs with a stack of its own: each answers, however deep the tree.
public class DeepTransforms extends Sprite {
  public function DeepTransforms() {
    var top:Sprite = new Sprite();
    top.transform.colorTransform = new ColorTransform(1, 1, 1, 0.5);
    var s:Sprite = top;
    for (var i:int = 0; i < 150000; i++) {
      var c:Sprite = new Sprite();
      if (i % 50000 == 0) {
        c.graphics.beginFill(0x3366CC);
        c.graphics.drawRect(0, 0, 40, 40);
        c.tabEnabled = true;
      }
      s.addChild(c);
      s = c;
    }
    var leaf:Sprite = s;
    leaf.graphics.beginFill(0xCC3333);
    leaf.graphics.drawRect(0, 0, 10, 10);
    leaf.x = 30;
    leaf.tabEnabled = true;
    addChild(top);
    var self:Sprite = this;
    function show(name:String, f:Function):void {
      try { trace(name + ": " + f()); } catch (e:Error) { trace(name + ": error " + e.errorID); }
    }
    show("concatenated alpha", function():* { return leaf.transform.concatenatedColorTransform.alphaMultiplier; });
    show("concatenated x", function():* {
      var m:Matrix = leaf.transform.concatenatedMatrix;
      return Math.round(m.tx / m.a);
    });
    show("pixel bounds", function():* {
      var r:Rectangle = leaf.transform.pixelBounds;
      return r.width > 0 && r.height > 0;
    });
    show("bounds", function():* { return top.getBounds(self); });
    var other:Shape = new Shape();
    other.graphics.beginFill(0);
    other.graphics.drawRect(35, 5, 2, 2);
    addChild(other);
    show("hits the leaf", function():* { return top.hitTestObject(other); });
    show("width", function():* { top.width = 20; return Math.round(top.width); });
    show("3D bounds", function():* {
      leaf.z = 10;
      return top.getBounds(self).width > 0;
    });
    var frames:int = 0;
    stage.addEventListener(FocusEvent.FOCUS_IN, function(e:FocusEvent):void {
      trace("focus in, at the leaf: " + (e.target == leaf));
    });
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      frames++;
      if (frames == 5) {
        stage.focus = leaf;
        trace("focus set: " + (stage.focus == leaf));
        trace("-- end --");
      }
    });
  }
}
}
