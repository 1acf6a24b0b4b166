// movie: built
// qel: --frames 2
// with: DuplicateData.as
package {
import tevix.display.BitmapData;
import tevix.display.MovieClip;
import tevix.display.DisplayObject;
import tevix.utils.ByteArray;
// A character id defined twice keeps its first definition: the shape
// placed is the red 10-pixel square, the data bound is "first".
public class DuplicateIds extends MovieClip {
  public function DuplicateIds() {
    var s:DisplayObject = getChildByName("shape");
    var b:BitmapData = new BitmapData(40, 20, false, 0xffffff);
    b.draw(this);
    trace("shape " + s.width + "x" + s.height + ", pixel at 5,5 " + b.getPixel(5, 5).toString(16) +
          ", at 15,5 " + b.getPixel(15, 5).toString(16));
    var data:ByteArray = new DuplicateData();
    trace("data " + data.readUTFBytes(data.length));
  }
}
}
