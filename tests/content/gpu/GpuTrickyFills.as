// qel: --frames 2
// Fills that are hard to cut into triangles: stars crossing themselves
// under both rules, outlines with nested holes, many overlapping
// translucent fills, curves that cross one another, curves whose control
// point is level with their ends (they go out and come back on one line),
// outlines whose segments end together in one point, slivers a twentieth
// of a pixel wide, and hairline strokes over them. The GPU frame tests draw
// it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;

public class GpuTrickyFills extends Sprite {
  public function GpuTrickyFills() {
    graphics.beginFill(0xffffff);
    graphics.drawRect(0, 0, 550, 400);
    graphics.endFill();
    var n:int = 0;
    var rules:Array = ["evenOdd", "nonZero"];
    for (var k:int = 0; k < 4; k++)
      n += star(60 + k * 70, 60, 55, 5 + 2 * (k % 2), 2 + (k >> 1), rules[k % 2], k < 2 ? 0.6 : 1.0, 0x2040a0 + k * 0x302000);
    n += holes(350, 20, rules[0], 0.7, 0xa02040);
    n += holes(460, 20, rules[1], 1.0, 0x20a040);
    // Overlapping translucent circles.
    var s:Shape = new Shape();
    for (var i:int = 0; i < 40; i++) {
      s.graphics.beginFill(0x103060 + i * 0x050301, 0.25);
      s.graphics.drawCircle(40 + (i % 10) * 14, 170 + int(i / 10) * 14 + (i % 3), 18 + (i % 5));
      s.graphics.endFill();
    }
    addChild(s);
    n++;
    // Curves crossing one another, one fill, both rules.
    for (var r:int = 0; r < 2; r++) {
      var c:Shape = new Shape();
      c.graphics.beginFill(0x806020, 0.5);
      var cmds:Vector.<int> = new Vector.<int>();
      var pts:Vector.<Number> = new Vector.<Number>();
      cmds.push(1);
      pts.push(220 + r * 160, 140);
      for (var j:int = 0; j < 12; j++) {
        cmds.push(3);
        pts.push(220 + r * 160 + ((j * 37) % 140), 140 + ((j * 53) % 110), 220 + r * 160 + ((j * 71) % 140), 140 + ((j * 29) % 110));
      }
      c.graphics.drawPath(cmds, pts, rules[r]);
      c.graphics.endFill();
      addChild(c);
      n++;
    }
    // Level curves: out and back on the line y = 300, beside curves that
    // cross a line twice; and outlines meeting in one point.
    var l:Shape = new Shape();
    l.graphics.beginFill(0x40a0a0, 0.8);
    l.graphics.moveTo(30, 300);
    l.graphics.curveTo(300, 300, 30, 300);
    l.graphics.curveTo(120, 330, 30, 380);
    l.graphics.lineTo(10, 300);
    l.graphics.lineTo(30, 300);
    l.graphics.endFill();
    l.graphics.beginFill(0xa040a0, 0.6);
    for (var f:int = 0; f < 6; f++) {
      l.graphics.moveTo(250, 330);
      l.graphics.curveTo(150 + f * 40, 260, 170 + f * 30, 270 + f * 5);
      l.graphics.lineTo(250, 330);
    }
    l.graphics.endFill();
    l.graphics.lineStyle(0, 0x000000);
    l.graphics.moveTo(10, 280);
    l.graphics.curveTo(200, 400, 400, 290);
    l.graphics.lineTo(540, 395);
    addChild(l);
    n++;
    // Slivers a twentieth of a pixel wide, opaque and translucent.
    var t:Shape = new Shape();
    for (var q:int = 0; q < 60; q++) {
      t.graphics.beginFill(q % 2 ? 0x000080 : 0x800000, q % 3 ? 1.0 : 0.5);
      t.graphics.drawRect(300 + q * 4, 300, 0.05, 90);
      t.graphics.drawRect(300 + q * 4 + 0.05, 300 + q, 1.5, 0.05);
      t.graphics.endFill();
    }
    addChild(t);
    n++;
    trace("shapes: " + n);
  }

  // A star of points joining every step-th point.
  private function star(cx:Number, cy:Number, r:Number, points:int, step:int, rule:String, alpha:Number,
                        colour:uint):int {
    var s:Shape = new Shape();
    s.graphics.beginFill(colour, alpha);
    var cmds:Vector.<int> = new Vector.<int>();
    var pts:Vector.<Number> = new Vector.<Number>();
    for (var i:int = 0; i <= points; i++) {
      var a:Number = 2 * Math.PI * ((i * step) % points) / points - Math.PI / 2;
      cmds.push(i == 0 ? 1 : 2);
      pts.push(cx + r * Math.cos(a), cy + r * Math.sin(a));
    }
    s.graphics.drawPath(cmds, pts, rule);
    s.graphics.endFill();
    s.graphics.lineStyle(0, 0x000000, 0.5);
    s.graphics.drawPath(cmds, pts, rule);
    addChild(s);
    return 1;
  }

  // Squares inside squares, all drawn the same way round.
  private function holes(x:Number, y:Number, rule:String, alpha:Number, colour:uint):int {
    var s:Shape = new Shape();
    s.graphics.beginFill(colour, alpha);
    var cmds:Vector.<int> = new Vector.<int>();
    var pts:Vector.<Number> = new Vector.<Number>();
    for (var i:int = 0; i < 5; i++) {
      var d:Number = i * 9;
      cmds.push(1, 2, 2, 2, 2);
      pts.push(x + d, y + d, x + 100 - d, y + d, x + 100 - d, y + 100 - d, x + d, y + 100 - d, x + d, y + d);
    }
    // And squares the other way round inside.
    for (var j:int = 0; j < 3; j++) {
      var e:Number = 46 + j * 3;
      cmds.push(1, 2, 2, 2, 2);
      pts.push(x + e, y + e, x + e, y + 100 - e, x + 100 - e, y + 100 - e, x + 100 - e, y + e, x + e, y + e);
    }
    s.graphics.drawPath(cmds, pts, rule);
    s.graphics.endFill();
    addChild(s);
    return 1;
  }
}
}
