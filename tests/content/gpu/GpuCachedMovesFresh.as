// qel: --frames 8
// Cached sprites moved by whole pixels for five frames (and one by
// fractions of a pixel) are drawn from their kept pictures where nothing
// in them depends on their place; in the seventh frame they are all made
// again, fresh, where the fifth put them: what the fifth and sixth frames
// show (the moved pictures) and what the seventh shows (the fresh ones)
// must be the same picture, in cpu and gpu mode. Kinds: plain, a
// scrollRect, a child masked from inside and one masked from outside the
// sprite, filters, a scale-9 grid, a 3D child, a colour transform that
// changes as it moves, a multiply blend on the sprite and a difference on
// its child, a sprite masked by a sibling, one moved by its parent, a
// smoothed turned bitmap, an opaque background, a picture in a
// cacheAsBitmapMatrix's space and a hard-light cached sprite nested inside.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.DisplayObject;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.BlurFilter;
import tevix.filters.DropShadowFilter;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class GpuCachedMovesFresh extends Sprite {
  private static const KINDS:int = 16;
  private var frame:int = 0;
  private var movers:Array = [];
  private var extras:Array = [];
  private var outsideMask:Shape;
  private var pattern:BitmapData;

  public function GpuCachedMovesFresh() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xe0e8d0);
    bg.graphics.drawRect(0, 0, 550, 400);
    bg.graphics.beginFill(0x6080a0);
    bg.graphics.drawRect(0, 200, 550, 200);
    addChild(bg);
    outsideMask = new Shape();
    outsideMask.graphics.beginFill(0);
    outsideMask.graphics.drawRect(0, 0, 30, 30);
    outsideMask.x = 155.5;
    outsideMask.y = 20;
    addChild(outsideMask);
    pattern = new BitmapData(16, 12, true, 0x80204080);
    pattern.fillRect(new Rectangle(0, 0, 8, 6), 0xffe0c020);
    build(0);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private static function box(s:Sprite, c:uint):void {
    s.graphics.beginFill(c);
    s.graphics.drawRect(0, 0, 50, 40);
    s.graphics.endFill();
    s.graphics.beginFill(0xffffff, 0.7);
    s.graphics.drawCircle(25.3, 20.4, 11.1);
    s.graphics.endFill();
  }

  private function build(f:int):void {
    for (var i:int = 0; i < KINDS; i++) {
      var s:Sprite = new Sprite();
      box(s, 0x304070 + 0x0a1408 * i);
      var k:Shape = new Shape();
      k.graphics.beginFill(0xc03020, 0.8);
      k.graphics.drawRect(-8, -5, 16, 10);
      k.graphics.endFill();
      k.x = 12.5;
      k.y = 30.2;
      s.addChild(k);
      var mover:Sprite = s;
      switch (i) {
        case 1: s.scrollRect = new Rectangle(4.5, 3.25, 38, 30); break;
        case 2: {
          var m:Shape = new Shape();
          m.graphics.beginFill(0);
          m.graphics.drawCircle(20, 20, 15);
          s.addChild(m);
          k.mask = m;
          break;
        }
        case 3: k.mask = outsideMask; break;
        case 4: s.filters = [new BlurFilter(3, 3, 1), new DropShadowFilter(4, 45, 0, 0.6, 4, 4)]; break;
        case 5: s.scale9Grid = new Rectangle(10, 8, 30, 24); s.scaleX = 1.6; s.scaleY = 1.3; break;
        case 6: k.rotationY = 35; k.z = 20; break;
        case 8: s.blendMode = "multiply"; break;
        case 9: k.blendMode = "difference"; break;
        case 10: {
          var sm:Shape = new Shape();
          sm.graphics.beginFill(0);
          sm.graphics.drawCircle(0, 0, 22);
          sm.x = 45 + 88 * 2;
          sm.y = 235;
          addChild(sm);
          extras.push(sm);
          s.mask = sm;
          break;
        }
        case 11: {
          var p:Sprite = new Sprite();
          p.addChild(s);
          s.x = 3.5;
          s.y = 2.25;
          mover = p;
          break;
        }
        case 12: {
          var b:Bitmap = new Bitmap(pattern);
          b.smoothing = true;
          b.x = 7.3;
          b.y = 5.6;
          b.scaleX = 1.7;
          b.rotation = 12;
          s.addChild(b);
          break;
        }
        case 13: s.opaqueBackground = 0x405060; break;
        case 14: s.cacheAsBitmapMatrix = new Matrix(1.5, 0, 0, 1.5); break;
        case 15: {
          var inner:Sprite = new Sprite();
          box(inner, 0x20a040);
          inner.scaleX = inner.scaleY = 0.4;
          inner.x = 20.5;
          inner.y = 3.3;
          inner.cacheAsBitmap = true;
          inner.blendMode = "hardlight";
          s.addChild(inner);
          break;
        }
      }
      s.cacheAsBitmap = true;
      addChild(mover);
      movers.push(mover);
    }
    place(f);
  }

  private function place(f:int):void {
    for (var i:int = 0; i < movers.length; i++) {
      var s:Sprite = movers[i];
      var dx:Number = (i % 2 == 0) ? 3 : -2;
      var dy:Number = (i % 3 == 0) ? -2 : 4;
      // The sprite of kind 0 moves by fractions of a pixel.
      if (i == 0) {
        dx = 0.35;
        dy = 0.6;
      }
      s.x = 20.3 + (i % 6) * 88 + dx * f;
      s.y = 30.65 + int(i / 6) * 130 + dy * f;
      if (i == 7 || i == 13)
        s.transform.colorTransform = new ColorTransform(1 - 0.1 * f, 1, 1 - 0.05 * f, 1 - 0.08 * f, 10 * f, 0, 0, 0);
    }
  }

  private function onFrame(e:Event):void {
    frame++;
    if (frame <= 5)
      place(frame);
    if (frame == 7) {
      for each (var o:DisplayObject in movers.concat(extras))
        removeChild(o);
      movers = [];
      extras = [];
      build(5);
    }
    trace(frame);
  }
}
}
