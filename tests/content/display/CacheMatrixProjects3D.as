package {
import tevix.display.*;
import tevix.geom.*;
// A square turned 50 degrees about y inside a sprite cached in its
// cacheAsBitmapMatrix space is projected as the stage shows it (not
// flattened), at the sprite's place and again after the sprite moves; a
// flat shape beside it is drawn as before. Each row: the columns with
// alpha above one half for the cached tree and for the same tree without
// the matrix, and whether they agree.
public class CacheMatrixProjects3D extends Sprite {
  private static function runs(c:DisplayObject, y:int):String {
    var b:BitmapData = new BitmapData(400, 300, true, 0);
    b.draw(c);
    var out:Array = [], start:int = -1;
    for (var x:int = 0; x <= 400; x++) {
      var on:Boolean = x < 400 && (b.getPixel32(x, y) >>> 24) > 127;
      if (on && start < 0) start = x;
      if (!on && start >= 0) { out.push(start + ".." + (x - 1)); start = -1; }
    }
    return out.join(",");
  }
  private static function tree(cached:Boolean):Sprite {
    var holder:Sprite = new Sprite();
    var o:Sprite = new Sprite(); o.name = "o"; holder.addChild(o);
    var flat:Shape = new Shape(); flat.graphics.beginFill(0x0000FF); flat.graphics.drawRect(20, 100, 40, 100); flat.graphics.endFill();
    o.addChild(flat);
    var p:Sprite = new Sprite(); p.x = 150; p.y = 100; p.rotationY = 50; o.addChild(p);
    var s:Shape = new Shape(); s.graphics.beginFill(0xFF0000); s.graphics.drawRect(0, 0, 100, 100); s.graphics.endFill(); p.addChild(s);
    if (cached) { o.cacheAsBitmapMatrix = new Matrix(); o.cacheAsBitmap = true; }
    return holder;
  }
  private static function rows(name:String, a:Sprite, b:Sprite):void {
    for each (var y:int in [110, 150, 190]) {
      var ea:String = runs(a, y), eb:String = runs(b, y);
      trace(name, y, ea, eb, ea == eb ? "same" : "differ");
    }
  }
  public function CacheMatrixProjects3D() {
    var cached:Sprite = tree(true), plain:Sprite = tree(false);
    addChild(cached); addChild(plain);
    rows("in place", cached, plain);
    cached.getChildByName("o").x = 20;
    plain.getChildByName("o").x = 20;
    rows("moved", cached, plain);
  }
}
}
