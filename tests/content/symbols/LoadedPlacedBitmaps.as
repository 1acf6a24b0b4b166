// qel: --frames 10
package {
import tevix.display.BitmapData;
import tevix.display.DisplayObject;
import tevix.display.Loader;
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.utils.ByteArray;
import tevix.utils.Endian;
// A loaded movie whose second frame places two bitmaps by id (PlaceObject2,
// no image flag): bitmap 1, 3 x 1 opaque red (DefineBitsLossless2), 10
// pixels right, and bitmap 2, 2 x 1 green (DefineBitsLossless), 20 pixels
// right; then bitmap 1 again as an image (PlaceObject3), 26 pixels right.
// Drawn into a white BitmapData before any script asks for the placed
// objects, they show their pixels and give the movie its size (10 to 29
// pixels across, 1 down); drawn again after script has asked for them,
// the same. The shape-flag hit test finds each where it is drawn.
public class LoadedPlacedBitmaps extends Sprite {
  private static function tag(b:ByteArray, code:int, body:Array):void {
    b.writeShort(code << 6 | 63); b.writeUnsignedInt(body.length);
    for each (var v:int in body) b.writeByte(v);
  }
  private static function movie():ByteArray {
    var b:ByteArray = new ByteArray();
    b.endian = Endian.LITTLE_ENDIAN;
    b.writeUTFBytes("FWS"); b.writeByte(10); b.writeUnsignedInt(0);
    b.writeByte(0); b.writeShort(24 << 8); b.writeShort(1);
    tag(b, 69, [8, 0, 0, 0]);
    // Id 1, format 5, 3 x 1, the zlib stream of ff ff 00 00 three times.
    tag(b, 36, [1, 0, 5, 3, 0, 1, 0, 120, 156, 251, 255, 159, 129, 225, 63, 20, 3, 0, 44, 223, 5, 251]);
    // Id 2, format 5, 2 x 1, the zlib stream of 00 00 ff 00 twice.
    tag(b, 20, [2, 0, 5, 2, 0, 1, 0, 120, 156, 99, 96, 248, 207, 192, 0, 196, 0, 8, 0, 1, 255]);
    // Character and matrix flags, depth, id, a translation of 200 or 400
    // twips (5-bit count 9 or 10, then x and y).
    b.writeShort(1 << 6);
    tag(b, 26, [6, 1, 0, 1, 0, 18, 200, 0, 0]);
    tag(b, 26, [6, 2, 0, 2, 0, 20, 200, 0, 0]);
    // PlaceObject3 with the image flag too: bitmap 1 at 520 twips (count 11).
    tag(b, 70, [6, 16, 3, 0, 1, 0, 22, 130, 0, 0]);
    b.writeShort(1 << 6); b.writeShort(0);
    b.position = 4; b.writeUnsignedInt(b.length);
    return b;
  }
  private static function drawn(what:DisplayObject, label:String):void {
    var shot:BitmapData = new BitmapData(30, 1, false, 0xFFFFFF);
    shot.draw(what);
    trace(label + " " + [0, 9, 10, 12, 13, 19, 20, 21, 22, 25, 26, 28, 29].map(function(x:int, ...rest):String {
      return shot.getPixel(x, 0).toString(16);
    }).join(" "));
  }
  public function LoadedPlacedBitmaps() {
    var l:Loader = new Loader();
    addChild(l);
    l.contentLoaderInfo.addEventListener(Event.INIT, function(e:Event):void {
      var root:MovieClip = MovieClip(l.content);
      root.addEventListener(Event.EXIT_FRAME, function(e:Event):void {
        if (root.currentFrame != 2) return;
        root.removeEventListener(Event.EXIT_FRAME, arguments.callee);
        root.stop();
        drawn(l, "before");
        trace("size " + root.width + "x" + root.height);
        trace(root.numChildren + " " + root.getChildAt(0) + " " + root.getChildAt(1) + " " + root.getChildAt(2));
        drawn(l, "after");
        // With the shape flag each placed bitmap is hit over its rectangle
        // and nowhere else.
        var xs:Array = [5, 11, 15, 21, 24, 27, 30];
        for (var i:int = 0; i < 3; i++) {
          var b:DisplayObject = root.getChildAt(i);
          trace("shape hits " + i + " " + xs.map(function(x:Number, ...rest):Boolean {
            return b.hitTestPoint(x, 0.5, true);
          }).join(" "));
        }
        trace("loader shape hits " + xs.map(function(x:Number, ...rest):Boolean {
          return l.hitTestPoint(x, 0.5, true);
        }).join(" "));
      });
    });
    l.loadBytes(movie());
  }
}
}
