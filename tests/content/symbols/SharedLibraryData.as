// movie: built
package {
import tevix.display.BitmapData;
public class SharedData extends BitmapData {
  public function SharedData(w:int, h:int) { super(w, h); }
}
}
package {
import tevix.display.BitmapData;
public class SharedOpaqueData extends BitmapData {
  public function SharedOpaqueData(w:int, h:int) { super(w, h); }
}
}
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
// BitmapData objects of one library bitmap share its decoded image: each
// knows the bitmap's size and transparency (the sizes given are ignored),
// reads the tag's words unpremultiplied, and gets pixels of its own when it
// is written, so a write, a clone or a dispose of one leaves the others and
// the image as they were. A tag 20 image has no alpha: its data is opaque.
public class SharedLibraryData extends Sprite {
  private static function words(d:BitmapData):String {
    var out:Array = [];
    for (var y:int = 0; y < d.height; y++)
      for (var x:int = 0; x < d.width; x++) out.push(d.getPixel32(x, y).toString(16));
    return d.width + "x" + d.height + " " + d.transparent + ": " + out.join(" ");
  }
  public function SharedLibraryData() {
    var a:SharedData = new SharedData(0, 0), b:SharedData = new SharedData(9, 9);
    trace("a " + words(a));
    a.setPixel32(0, 0, 0xFFFFFFFF);
    trace("a written " + words(a));
    trace("b " + words(b));
    var c:BitmapData = b.clone();
    b.setPixel(1, 1, 0);
    trace("b written " + words(b));
    trace("clone " + words(c));
    a.dispose();
    b.dispose();
    trace("after dispose " + words(new SharedData(1, 1)));
    trace("opaque " + words(new SharedOpaqueData(1, 1)));
  }
}
}
