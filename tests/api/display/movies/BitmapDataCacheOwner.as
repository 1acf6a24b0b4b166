package {
import tevix.display.*;
// BitmapData surfaces of three kinds kept alive: made (10 x 10 and 4 x 5)
// and cloned (10 x 10).
public class BitmapDataCacheOwner extends Sprite {
  public static var kept:Array;
  public function BitmapDataCacheOwner() {
    var a:BitmapData = new BitmapData(10, 10, true, 0);
    var c:BitmapData = new BitmapData(4, 5, false, 0xFF0000);
    kept = [a, a.clone(), c];
    trace("made", a.width, c.height);
  }
}
}
