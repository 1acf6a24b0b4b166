// qel: --frames 3
// A stage of what the GPU renderer draws itself: solid fills with and
// without alpha, linear, radial and focal gradients with every spread,
// bitmap fills repeated, clipped, smoothed and not, strokes with every cap
// and join, rotated, scaled and skewed matrices, colour transforms, a
// self-intersecting path under both winding rules, nested scrollRects,
// huge and not-a-number matrices, and shapes that move every frame. The GPU frame tests draw it in cpu and gpu mode and compare
// the pictures; the trace states what was built.
package {
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuStage extends Sprite {
  private var movers:Array = [];
  private var clipper:Sprite;
  private var frames:int = 0;

  public function GpuStage() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf0e8d8);
    bg.graphics.drawRect(0, 0, 400, 300);
    addChild(bg);

    // Solid fills, one translucent over another.
    var solid:Shape = new Shape();
    solid.graphics.beginFill(0x3060c0);
    solid.graphics.drawRect(10, 10, 50, 40);
    solid.graphics.beginFill(0xe04010, 0.5);
    solid.graphics.drawCircle(50, 40, 20);
    solid.graphics.endFill();
    addChild(solid);

    // Gradients: linear pad, radial reflect, focal repeat.
    var spreads:Array = ["pad", "reflect", "repeat"];
    var types:Array = ["linear", "radial", "radial"];
    for (var i:int = 0; i < 3; i++) {
      var g:Shape = new Shape();
      var m:Matrix = new Matrix();
      m.createGradientBox(30, 30, i * 0.5, 85 + i * 70, 15);
      g.graphics.beginGradientFill(types[i], [0xff0000, 0x00ff00, 0x0000ff], [1, 0.7, 1], [0, 128, 255], m,
                                   spreads[i], "rgb", i == 2 ? 0.6 : 0);
      g.graphics.drawRect(80 + i * 70, 10, 60, 45);
      g.graphics.endFill();
      addChild(g);
    }

    // Bitmap fills: a checker repeated and smoothed, then clipped and not.
    var bd:BitmapData = new BitmapData(8, 8, true, 0);
    for (var y:int = 0; y < 8; y++)
      for (var x:int = 0; x < 8; x++)
        bd.setPixel32(x, y, ((x + y) & 1) ? 0xff202080 : 0x80ffd020);
    var b1:Shape = new Shape();
    b1.graphics.beginBitmapFill(bd, new Matrix(2, 0, 0, 2, 10, 70), true, false);
    b1.graphics.drawRect(10, 70, 60, 40);
    b1.graphics.endFill();
    addChild(b1);
    var b2:Shape = new Shape();
    var bm:Matrix = new Matrix(3, 0, 0, 3, 90, 70);
    b2.graphics.beginBitmapFill(bd, bm, false, true);
    b2.graphics.drawRect(85, 65, 40, 40);
    b2.graphics.endFill();
    b2.transform.colorTransform = new ColorTransform(1, 0.5, 0.5, 1, 40, 0, 0, 0);
    addChild(b2);

    // Strokes with every cap and join.
    var caps:Array = ["none", "round", "square"];
    var joins:Array = ["miter", "round", "bevel"];
    for (var k:int = 0; k < 3; k++) {
      var s:Shape = new Shape();
      s.graphics.lineStyle(6, 0x106020 + k * 0x300000, 1, false, "normal", caps[k], joins[k], 3);
      s.graphics.moveTo(150 + k * 50, 110);
      s.graphics.lineTo(170 + k * 50, 75);
      s.graphics.lineTo(185 + k * 50, 110);
      s.graphics.curveTo(190 + k * 50, 70, 160 + k * 50, 68);
      addChild(s);
    }
    var hair:Shape = new Shape();
    hair.graphics.lineStyle(0, 0x000000);
    hair.graphics.drawRect(300, 70, 80, 40);
    addChild(hair);

    // A five-pointed star drawn as one self-intersecting path, even-odd
    // (hollow middle) and non-zero (filled).
    var rules:Array = ["evenOdd", "nonZero"];
    for (var r:int = 0; r < 2; r++) {
      var star:Shape = new Shape();
      star.graphics.beginFill(0x8040a0);
      var cmds:Vector.<int> = new Vector.<int>();
      var pts:Vector.<Number> = new Vector.<Number>();
      for (var p:int = 0; p < 6; p++) {
        var a:Number = Math.PI * 2 * ((p * 2) % 5) / 5 - Math.PI / 2;
        cmds.push(p == 0 ? 1 : 2);
        pts.push(40 + r * 80 + Math.cos(a) * 30, 160 + Math.sin(a) * 30);
      }
      star.graphics.drawPath(cmds, pts, rules[r]);
      star.graphics.endFill();
      addChild(star);
    }

    // Matrices: rotated, scaled, skewed; colour transforms on solid and
    // gradient fills.
    for (var t:int = 0; t < 3; t++) {
      var sp:Sprite = new Sprite();
      sp.graphics.beginFill(0x20a0a0);
      sp.graphics.drawRoundRect(-20, -12, 40, 24, 10, 10);
      var gm:Matrix = new Matrix();
      gm.createGradientBox(20, 20, 0, -10, -10);
      sp.graphics.beginGradientFill("radial", [0xffffff, 0x000000], [1, 1], [0, 255], gm);
      sp.graphics.drawCircle(0, 0, 8);
      sp.graphics.endFill();
      var mm:Matrix = new Matrix();
      if (t == 0) mm.rotate(0.6);
      if (t == 1) mm.scale(1.6, 0.7);
      if (t == 2) mm.c = 0.8;
      mm.translate(230 + t * 55, 160);
      sp.transform.matrix = mm;
      if (t == 1) sp.transform.colorTransform = new ColorTransform(0.5, 1, 1, 0.8, 100, 0, 0, 0);
      addChild(sp);
    }

    // Movers: they go along a line each frame.
    for (var n:int = 0; n < 6; n++) {
      var mv:Shape = new Shape();
      mv.graphics.beginFill(0x4080ff - n * 0x201000, 0.8);
      mv.graphics.drawEllipse(-9, -6, 18, 12);
      mv.graphics.endFill();
      mv.x = 20 + n * 60;
      mv.y = 230;
      movers.push(mv);
      addChild(mv);
    }
    // A scrollRect (moved every frame) holding a gradient disc and a bar
    // that reach past it, and inside it a second scrollRect that cuts them
    // again.
    clipper = new Sprite();
    var disc:Shape = new Shape();
    var dm:Matrix = new Matrix();
    dm.createGradientBox(60, 60, 0, 0, 0);
    disc.graphics.beginGradientFill("radial", [0xffff00, 0x0000c0], [1, 1], [0, 255], dm);
    disc.graphics.drawCircle(30, 30, 30);
    disc.graphics.endFill();
    disc.graphics.beginFill(0xc02060);
    disc.graphics.drawRect(-20, 22, 120, 10);
    disc.graphics.endFill();
    clipper.addChild(disc);
    var inner:Sprite = new Sprite();
    inner.graphics.beginFill(0x20c060, 0.7);
    inner.graphics.drawRect(0, 0, 40, 40);
    inner.graphics.endFill();
    inner.x = 30;
    inner.y = 5;
    inner.scrollRect = new Rectangle(5, 5, 20, 18);
    clipper.addChild(inner);
    clipper.x = 300;
    clipper.y = 262;
    clipper.scrollRect = new Rectangle(5, 5, 50, 34);
    addChild(clipper);
    // A huge and a not-a-number matrix from script: nothing of either
    // reaches the stage, and nothing fails.
    var huge:Shape = new Shape();
    huge.graphics.beginFill(0xff0000);
    huge.graphics.drawRect(1000, 1000, 10, 10);
    huge.graphics.endFill();
    huge.transform.matrix = new Matrix(1e7, 0, 0, 1e7, 0, 0);
    addChild(huge);
    var nan:Shape = new Shape();
    nan.graphics.beginFill(0x00ff00);
    nan.graphics.drawRect(0, 0, 50, 50);
    nan.graphics.endFill();
    nan.transform.matrix = new Matrix(NaN, 0, 0, 1, NaN, 0);
    addChild(nan);
    trace("children: " + numChildren);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    frames++;
    for (var i:int = 0; i < movers.length; i++) {
      movers[i].x += 3.7 + i * 0.3;
      movers[i].y = 230 + Math.sin(frames * 0.3 + i) * 25;
      movers[i].rotation += 7;
    }
    var r:Rectangle = clipper.scrollRect;
    r.x = 5 + (frames % 20);
    clipper.scrollRect = r;
    if (frames == 2) trace("moving");
  }
}
}
