// qel: --frames 3
// Blend modes at their edges, drawn in cpu and gpu mode by the GPU frame
// tests and compared: every mode as a single shape whose translucent fill
// and stroke are of one colour (the GPU may draw such shapes straight in),
// every mode at object alpha 0.5, every mode inside a "layer" group over a
// background of the group's own that covers part of each child, every mode
// with a colour transform, alpha and erase straight at the stage (nothing
// drawn) and inside a translucent layer, and five translucent groups nested.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuBlendEdges extends Sprite {
  private static const MODES:Array = ["normal", "layer", "multiply", "screen", "lighten", "darken", "difference",
                                       "add", "subtract", "invert", "alpha", "erase", "overlay", "hardlight"];
  public function GpuBlendEdges() {
    var bg:Shape = new Shape();
    var m:Matrix = new Matrix();
    m.createGradientBox(480, 360, 0.3, 0, 0);
    bg.graphics.beginGradientFill("linear", [0x102040, 0xf0c060, 0x40c0a0], [1, 1, 1], [0, 128, 255], m);
    bg.graphics.drawRect(0, 0, 480, 360);
    bg.graphics.endFill();
    addChild(bg);
    // Row 0: single shapes, fill and stroke of the same translucent colour overlapping, each mode.
    for (var i:int = 0; i < MODES.length; i++) {
      var s:Shape = new Shape();
      s.graphics.lineStyle(8, 0xc04020, 0.6);
      s.graphics.beginFill(0xc04020, 0.6);
      s.graphics.drawRect(0, 0, 24, 40);
      s.graphics.endFill();
      s.graphics.beginFill(0xc04020, 0.6);
      s.graphics.drawCircle(12, 30, 14);
      s.graphics.endFill();
      s.blendMode = MODES[i];
      s.x = 8 + i * 33;
      s.y = 10;
      addChild(s);
    }
    // Row 1: single shapes with alpha 0.5 on the object, each mode.
    for (i = 0; i < MODES.length; i++) {
      var t:Shape = new Shape();
      t.graphics.beginFill(0x3080f0);
      t.graphics.drawRect(0, 0, 26, 40);
      t.graphics.endFill();
      t.alpha = 0.5;
      t.blendMode = MODES[i];
      t.x = 4 + i * 33;
      t.y = 70;
      addChild(t);
    }
    // Row 2: subtract and invert (and the rest) inside a layer group, overlapping and alone.
    var group:Sprite = new Sprite();
    group.blendMode = "layer";
    group.y = 130;
    addChild(group);
    for (i = 0; i < MODES.length; i++) {
      var u:Sprite = new Sprite();
      var a:Shape = new Shape();
      a.graphics.beginFill(0x40c060, 0.8);
      a.graphics.drawRect(0, 0, 26, 40);
      a.graphics.endFill();
      u.addChild(a);
      var under:Shape = new Shape();
      under.graphics.beginFill(0xe0e020);
      // Each fill lies partly over the group's own drawing and partly over
      // its empty pixels.
      under.graphics.drawRect(4 + i * 33, 20, 26, 20);
      under.graphics.endFill();
      group.addChild(under);
      u.blendMode = MODES[i];
      u.x = 4 + i * 33;
      group.addChild(u);
    }
    // Row 3: blended sprites with a colour transform (alpha and tint), each mode.
    for (i = 0; i < MODES.length; i++) {
      var w:Sprite = new Sprite();
      var b:Shape = new Shape();
      b.graphics.beginFill(0x8040c0);
      b.graphics.drawRect(0, 0, 26, 40);
      b.graphics.endFill();
      w.addChild(b);
      w.transform.colorTransform = new ColorTransform(0.5, 1, 1, 0.7, 40, -20, 0, 0);
      w.blendMode = MODES[i];
      w.x = 4 + i * 33;
      w.y = 190;
      addChild(w);
    }
    // Row 4: alpha and erase straight at the stage, and a layer with alpha/erase with alpha 0.5.
    var al:Shape = new Shape();
    al.graphics.beginFill(0xff0000, 0.5);
    al.graphics.drawRect(10, 250, 60, 40);
    al.graphics.endFill();
    al.blendMode = "alpha";
    addChild(al);
    var er:Shape = new Shape();
    er.graphics.beginFill(0xff0000, 0.5);
    er.graphics.drawRect(80, 250, 60, 40);
    er.graphics.endFill();
    er.blendMode = "erase";
    addChild(er);
    var lay:Sprite = new Sprite();
    lay.blendMode = "layer";
    lay.alpha = 0.6;
    var lb:Shape = new Shape();
    lb.graphics.beginFill(0x20a0ff);
    lb.graphics.drawRect(150, 250, 120, 60);
    lb.graphics.endFill();
    lay.addChild(lb);
    var la:Shape = new Shape();
    la.graphics.beginFill(0, 0.5);
    la.graphics.drawRect(160, 260, 40, 40);
    la.graphics.endFill();
    la.blendMode = "alpha";
    lay.addChild(la);
    var le:Shape = new Shape();
    le.graphics.beginFill(0, 0.5);
    le.graphics.drawRect(220, 260, 40, 40);
    le.graphics.endFill();
    le.blendMode = "erase";
    lay.addChild(le);
    addChild(lay);
    // Nested: multiply group in screen group in difference group, each with alpha.
    var p:Sprite = this;
    var modes2:Array = ["difference", "screen", "multiply", "add", "overlay"];
    for (i = 0; i < 5; i++) {
      var g:Sprite = new Sprite();
      var gb:Shape = new Shape();
      gb.graphics.beginFill(0x204080 + i * 0x302010, 0.8);
      gb.graphics.drawRect(290 + i * 8, 240 + i * 8, 140 - i * 16, 100 - i * 16);
      gb.graphics.endFill();
      g.addChild(gb);
      g.blendMode = modes2[i];
      g.alpha = 0.9;
      p.addChild(g);
      p = g;
    }
    trace("modes: " + MODES.length + ", group: " + group.numChildren + ", nested: " + p.blendMode);
  }
}
}
