// movie: built
// qel: --frames 2
package {
import tevix.display.BitmapData;
import tevix.display.MovieClip;
import tevix.display.SimpleButton;
// A DefineButton's states take the colour transform of its first
// DefineButtonCxform (red becomes blue; the second, to green, is ignored),
// and a DefineButtonSound naming a shape changes nothing; a DefineButton2
// keeps its records' own transforms.
public class ButtonCxforms extends MovieClip {
  public function ButtonCxforms() {
    var b:BitmapData = new BitmapData(40, 20, false, 0xffffff);
    b.draw(this);
    trace("DefineButton " + (getChildByName("plain") is SimpleButton) + ", pixel at 5,5 " + b.getPixel(5, 5).toString(16));
    trace("DefineButton2 " + (getChildByName("second") is SimpleButton) + ", pixel at 25,5 " + b.getPixel(25, 5).toString(16));
  }
}
}
