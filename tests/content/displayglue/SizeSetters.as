// qel: --frames 1
package {
import tevix.display.*;
// width and height are set by the player from the bounds at unit scale
// under the object's rotation: both scales change (the other size is kept
// as a scale of the unit size), and an object with nothing to measure gets
// scale 0.
public class SizeSetters extends Sprite {
  public function SizeSetters() {
    var e:Shape = new Shape();
    e.width = 50;
    trace("empty, width 50: scale " + e.scaleX + " " + e.scaleY + ", width " + e.width);
    var s:Shape = new Shape();
    s.graphics.beginFill(0);
    s.graphics.drawRect(0, 0, 10, 20);
    s.width = 30;
    trace("width 30: scale " + s.scaleX + " " + s.scaleY + ", size " + s.width + "x" + s.height);
    s.height = 10;
    trace("height 10: scale " + s.scaleX + " " + s.scaleY + ", size " + s.width + "x" + s.height);
    // Turned 45 degrees at scale (3, 0.5): 30x10 turned is 28.28 square; at
    // unit scale 21.21 square: scaleX 30 / 21.21, scaleY 28.28 / 21.21.
    s.rotation = 45;
    s.width = 30;
    trace("turned, width 30: scale " + s.scaleX.toFixed(1) + " " + s.scaleY.toFixed(1) + ", width " +
          s.width.toFixed(1) + ", rotation " + s.rotation);
    s.width = -5;
    trace("negative width: scale " + s.scaleX.toFixed(1));
  }
}
}
