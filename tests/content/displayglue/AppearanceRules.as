package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.filters.BlurFilter;
import tevix.filters.GlowFilter;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Matrix3D;
import tevix.geom.Point;
import tevix.geom.Vector3D;
import tevix.geom.Rectangle;

// What the appearance setters store and read back, and what a refused
// value leaves behind.
public class AppearanceRules extends Sprite {
  private function row(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + Object(e).constructor + " " + e.errorID);
    }
  }

  private static function box():Sprite {
    var s:Sprite = new Sprite();
    s.graphics.beginFill(0xff0000);
    s.graphics.drawRect(0, 0, 100, 100);
    return s;
  }

  public function AppearanceRules() {
    var s:Sprite = box();
    trace("-- blend modes");
    for each (var mode:String in ["opaque", "normal", "layer", "hardlight", "shader", "NORMAL", "Opaque", "none"]) {
      (function(m:String):void {
        row("blendMode " + m, function():* { s.blendMode = "darken"; s.blendMode = m; return s.blendMode; });
      })(mode);
    }
    row("blendMode null", function():* { s.blendMode = null; return s.blendMode; });
    row("blendMode of a new shape", function():* { return new Shape().blendMode; });

    trace("-- scroll rectangles and grids");
    row("scrollRect 1.6 10.2", function():* { s.scrollRect = new Rectangle(1.6, 0.4, 10.2, 5.5); return s.scrollRect; });
    row("scrollRect negative width", function():* { s.scrollRect = new Rectangle(3, 4, -4, 5); return s.scrollRect; });
    row("scrollRect null", function():* { s.scrollRect = null; return s.scrollRect; });
    row("scale9Grid 0.5", function():* { s.scale9Grid = new Rectangle(0.5, 10, 50, 50); return s.scale9Grid; });
    row("scale9Grid null", function():* { s.scale9Grid = null; return s.scale9Grid; });
    // A grid that cannot slice the content as it stands (no width, touching
    // or past the content's edge, nothing drawn yet) is refused and kept.
    var grids:Array = [[s, 10, 10, 0, 10], [s, 0, 10, 50, 50], [s, 10, 10, 90, 50], [s, 200, 200, 10, 10],
                       [new Sprite(), 10, 10, 10, 10], [s, 1, 1, 98, 98]];
    for each (var g:Array in grids) {
      (function(o:Sprite, x:Number, y:Number, w:Number, h:Number):void {
        row("scale9Grid " + [x, y, w, h] + (o == s ? "" : " undrawn"), function():* {
          o.scale9Grid = null;
          try { o.scale9Grid = new Rectangle(x, y, w, h); } catch (e:Error) { return Object(e).constructor + " " + e.errorID + ", kept " + o.scale9Grid; }
          return o.scale9Grid;
        });
      }).apply(null, g);
    }
    s.scale9Grid = null;

    trace("-- filters");
    row("filters of a new sprite", function():* { return box().filters.length; });
    row("filters null without any", function():* { var b:Sprite = box(); b.filters = null; return b.filters.length + " " + b.cacheAsBitmap; });
    row("filters blur then 5", function():* {
      var b:Sprite = box();
      b.filters = [new GlowFilter(), new GlowFilter(), new GlowFilter()];
      try { b.filters = [new BlurFilter(), 5, new GlowFilter()]; } catch (e:Error) { trace("  " + Object(e).constructor + " " + e.errorID); }
      return b.filters.length + " " + b.filters[0];
    });
    row("filters 5 first", function():* {
      var b:Sprite = box();
      b.filters = [new GlowFilter()];
      try { b.filters = ["x"]; } catch (e:Error) { trace("  " + Object(e).constructor + " " + e.errorID); }
      return b.filters.length;
    });
    row("filters copy", function():* { var b:Sprite = box(); b.filters = [new BlurFilter(4, 4)]; var a:Array = b.filters; a.push(new GlowFilter()); return b.filters.length + " " + (b.filters[0] == b.filters[0]); });

    trace("-- backgrounds and caching");
    row("opaqueBackground 0x1ff336699", function():* { var b:Sprite = box(); b.opaqueBackground = 0x1ff336699; return uint(b.opaqueBackground).toString(16); });
    row("opaqueBackground undefined", function():* { var b:Sprite = box(); b.opaqueBackground = 0xff; b.opaqueBackground = undefined; return b.opaqueBackground; });
    row("cacheAsBitmap", function():* { var b:Sprite = box(); var a:Boolean = b.cacheAsBitmap; b.cacheAsBitmap = true; var c:Boolean = b.cacheAsBitmap; b.cacheAsBitmap = false; return a + " " + c + " " + b.cacheAsBitmap; });
    row("cacheAsBitmap with filters", function():* { var b:Sprite = box(); b.filters = [new BlurFilter()]; return b.cacheAsBitmap; });
    row("cacheAsBitmapMatrix singular", function():* {
      var b:Sprite = box();
      b.cacheAsBitmapMatrix = new Matrix(2, 0, 0, 2, 10.57);
      try { b.cacheAsBitmapMatrix = new Matrix(0, 0, 0, 0); } catch (e:Error) { trace("  " + Object(e).constructor + " " + e.errorID); }
      return b.cacheAsBitmapMatrix;
    });

    trace("-- transforms");
    row("transform is new each read", function():* { return s.transform == s.transform; });
    row("matrix tx 10.57 ty NaN", function():* { var b:Sprite = box(); b.transform.matrix = new Matrix(1, 0, 0, 1, 10.57, NaN); return b.transform.matrix.tx + " " + b.transform.matrix.ty; });
    row("colorTransform 0.5 10.9", function():* { var b:Sprite = box(); b.transform.colorTransform = new ColorTransform(0.5, 1, 1, 1, 10.9); return b.transform.colorTransform.redMultiplier + " " + b.transform.colorTransform.redOffset; });
    row("colorTransform null", function():* { s.transform.colorTransform = null; return 1; });
    row("one Matrix3D on two objects", function():* { var m:Matrix3D = new Matrix3D(); box().transform.matrix3D = m; box().transform.matrix3D = m; return "shared"; });
    row("getRelativeMatrix3D of a 2D object", function():* { return box().transform.getRelativeMatrix3D(s); });
    row("scaleZ of a 2D object", function():* { return box().scaleZ; });
    row("z makes it 3D", function():* { var b:Sprite = box(); b.z = 1; return (b.transform.matrix3D != null) + " " + b.transform.matrix; });
    row("3D scaleX 0 and NaN", function():* { var b:Sprite = box(); b.rotationY = 1; b.scaleX = 0; var a:Number = b.scaleX; b.scaleX = NaN; return a + " " + b.scaleX; });
    row("3D rotation sets rotationZ", function():* { var b:Sprite = box(); b.rotationX = 1; b.rotation = 30; return Math.round(b.rotationZ); });
    var self:Sprite = this;
    row("local3DToGlobal of a 2D object", function():* { var b:Sprite = box(); self.addChild(b); b.x = 5; b.y = 5; var p:* = b.local3DToGlobal(new Vector3D(1, 2, 3)); self.removeChild(b); return p; });
    row("local3DToGlobal at z 0", function():* { var b:Sprite = box(); self.addChild(b); b.x = 5; b.y = 5; b.z = 0; var p:* = b.local3DToGlobal(new Vector3D(0, 0, 0)); self.removeChild(b); return p; });
    row("localToGlobal of a 2D child of a 3D parent", function():* { var b:Sprite = box(); var c:Sprite = box(); b.addChild(c); c.x = 7; self.addChild(b); b.x = 5; b.y = 5; b.z = 0; var p:Point = c.localToGlobal(new Point(0, 0)); self.removeChild(b); return Math.round(p.x) + "," + Math.round(p.y); });
  }
}
}
