package {
import tevix.display.*;
import tevix.geom.*;
// Script projects 3D points through the stage's default projection from its
// first line on, before the stage has shown a frame: 55 degrees over the
// movie's 550 x 400 pixels, centred at (275, 200), focal length f =
// 275 / tan(27.5 degrees) = 528.27. A plane at (275, 200) turned 60 degrees
// about y takes its local x to (x cos 60, 0, -x sin 60), so (-50, -50) lies
// at (250, 150) with z = 43.30 and shows at 275 + (250 - 275) f / (f + z)
// = 251.894, 200 - 50 f / (f + z) = 153.788; (50, 50) at z = -43.30 shows
// at 302.232, 254.464; the point 50 along the plane's local z axis (43.30
// to the right and 25 farther) at 316.345, 200. The stage point the first
// corner shows at leads back to (-50, -50) on the plane. After the first
// frame the same.
public class ProjectionBeforeFirstFrame extends Sprite {
  private var plane:Sprite;
  private static function at(p:Point):String {
    return p ? Math.round(p.x * 1000) / 1000 + ", " + Math.round(p.y * 1000) / 1000 : "nowhere";
  }
  private function look(when:String):void {
    var corner:Point = plane.local3DToGlobal(new Vector3D(-50, -50, 0));
    var back:Vector3D = plane.globalToLocal3D(corner);
    trace(when + ": (-50, -50) at " + at(corner) + ", (50, 50) at " + at(plane.local3DToGlobal(new Vector3D(50, 50, 0))) +
          ", (0, 0, 50) at " + at(plane.local3DToGlobal(new Vector3D(0, 0, 50))) + ", back to " +
          Math.round(back.x * 1000) / 1000 + ", " + Math.round(back.y * 1000) / 1000);
  }
  public function ProjectionBeforeFirstFrame() {
    plane = new Sprite();
    plane.graphics.beginFill(0xFF0000);
    plane.graphics.drawRect(-50, -50, 100, 100);
    plane.x = 275;
    plane.y = 200;
    plane.rotationY = 60;
    addChild(plane);
    look("before the first frame");
    var frames:int = 0;
    addEventListener("enterFrame", function(e:*):void {
      if (++frames == 2) look("after it");
    });
  }
}
}
