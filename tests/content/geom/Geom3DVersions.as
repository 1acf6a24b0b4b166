// movie: built
// qel: --frames 6
package {
import tevix.utils.ByteArray;
public class Child10 extends ByteArray {}
}
package {
import tevix.utils.ByteArray;
public class Child15 extends ByteArray {}
}
package {
import tevix.display.Sprite;
import tevix.system.Capabilities;
import tevix.geom.*;
// The block's 3D cases run by a loaded movie, where its own version decides.
public class Geom3DChild extends Sprite {
  public function Geom3DChild() {
    Geom3DCases.run();
  }
}
}
package {
import tevix.geom.*;
// The 3D geometry cases whose answers depend on the content's version:
// rotations about an axis that is no unit vector (normalised from SWF 11)
// and the angle between two vectors whose cosine rounds past 1 (clamped
// from SWF 15); beside them cases every version shares.
public class Geom3DCases {
  private static function t(label:String, f:Function):void {
    try { trace(label + ": " + f()); } catch (e:Error) { trace(label + ": " + e.name + " " + e.errorID); }
  }
  private static function v3(v:Vector3D):String {
    return [v.x, v.y, v.z, v.w].map(function(n:Number, ...rest):Number { return Math.round(n * 10000) / 10000; }).join(",");
  }
  public static function run():void {
    t("rotate about (0, 0, 2)", function():* {
      var m:Matrix3D = new Matrix3D();
      m.appendRotation(90, new Vector3D(0, 0, 2));
      return v3(m.transformVector(new Vector3D(1, 0, 0))) + " m10 " + m.rawData[10];
    });
    t("prepend rotate about (0, 3, 0)", function():* {
      var m:Matrix3D = new Matrix3D();
      m.prependRotation(90, new Vector3D(0, 3, 0));
      return v3(m.transformVector(new Vector3D(1, 0, 0)));
    });
    t("rotate about Z_AXIS", function():* {
      var m:Matrix3D = new Matrix3D();
      m.appendRotation(90, Vector3D.Z_AXIS);
      return v3(m.transformVector(new Vector3D(1, 0, 0)));
    });
    t("recompose axis (0, 0, 5)", function():* {
      var m:Matrix3D = new Matrix3D();
      m.recompose(Vector.<Vector3D>([new Vector3D(), new Vector3D(0, 0, 5, Math.PI / 2), new Vector3D(1, 1, 1)]), "axisAngle");
      return v3(m.transformVector(new Vector3D(1, 0, 0)));
    });
    t("angle of (1, 1, 1) to itself", function():* { return Vector3D.angleBetween(new Vector3D(1, 1, 1), new Vector3D(1, 1, 1)); });
    t("angle of X to Y", function():* { return Vector3D.angleBetween(Vector3D.X_AXIS, Vector3D.Y_AXIS); });
  }
}
}
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.system.ApplicationDomain;
import tevix.system.LoaderContext;
import tevix.utils.ByteArray;
// Matrix3D and Vector3D as SWF 10 and SWF 15 movies see them (each loaded
// into a domain of its own, so that its own copy of the cases runs): axes
// that are no unit vectors turn as given before SWF 11, and rounding past a
// cosine of 1 gives NaN before SWF 15.
public class Geom3DVersions extends Sprite {
  private var loaders:Array = [];
  public function Geom3DVersions() { next([new Child10(), new Child15()], [10, 15]); }
  private function next(rest:Array, versions:Array):void {
    if (rest.length == 0) return;
    trace("-- SWF " + versions.shift());
    var l:Loader = new Loader();
    loaders.push(l);
    l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void { next(rest, versions); });
    l.loadBytes(rest.shift(), new LoaderContext(false, new ApplicationDomain(null)));
  }
}
}
