// Properties of script-made display objects over their nodes: position,
// scale, rotation, alpha, visibility, names, bounds from drawings, the
// point conversions through nested transforms, masks and blend modes.
package {
import tevix.display.DisplayObject;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.geom.Point;
import tevix.geom.Rectangle;

public class DisplayProps extends Sprite {
    public function DisplayProps() {
        var s:Sprite = new Sprite();
        trace("fresh " + s.x + " " + s.y + " " + s.scaleX + " " + s.scaleY + " " + s.rotation + " " + s.alpha + " " + s.visible +
              " " + s.width + " " + s.height + " name " + s.name + " blend " + s.blendMode + " mask " + s.mask);
        trace("empty bounds " + s.getBounds(s));

        // Position in twips: values round to a twentieth.
        var rows:Array = [[10, 20], [1.26, -3.33], [-0.024, 100000.5]];
        for each (var r:Array in rows) {
            s.x = r[0];
            s.y = r[1];
            trace("at " + r[0] + "," + r[1] + " -> " + s.x + "," + s.y);
        }
        s.x = NaN;
        trace("NaN keeps " + s.x);
        s.x = 0;
        s.y = 0;

        // A 100 x 50 rectangle: width and height follow scale and rotation.
        var box:Shape = new Shape();
        box.graphics.beginFill(0xff0000);
        box.graphics.drawRect(0, 0, 100, 50);
        box.graphics.endFill();
        trace("box " + box.width + " x " + box.height + " bounds " + box.getBounds(box));
        box.scaleX = 2;
        box.scaleY = 0.5;
        trace("scaled " + box.width + " x " + box.height + " scale " + box.scaleX + " " + box.scaleY);
        box.width = 50;
        trace("width 50 -> scaleX " + box.scaleX + " height " + box.height);
        box.scaleX = 1;
        box.scaleY = 1;
        box.rotation = 90;
        trace("rotated " + Math.round(box.width) + " x " + Math.round(box.height) + " rotation " + box.rotation);
        box.rotation = 270;
        trace("270 reads " + box.rotation);
        box.rotation = -450;
        trace("-450 reads " + box.rotation + " scale " + round(box.scaleX) + " " + round(box.scaleY));
        box.rotation = 0;

        // Alpha keeps 1/256 steps; visibility and names.
        var alphas:Array = [0.5, 0.3, 0, 1, 2];
        var seen:Array = [];
        for each (var a:Number in alphas) {
            box.alpha = a;
            seen.push(box.alpha);
        }
        trace("alpha " + seen.join(" "));
        box.visible = false;
        box.name = "box";
        trace("visible " + box.visible + " name " + box.name);

        // Nested transforms: local to global and back.
        var outer:Sprite = new Sprite();
        outer.x = 100;
        outer.y = 50;
        outer.scaleX = 2;
        outer.scaleY = 2;
        var inner:Sprite = new Sprite();
        inner.x = 10;
        inner.rotation = 90;
        outer.addChild(inner);
        inner.addChild(box);
        box.x = 5;
        var g:Point = box.localToGlobal(new Point(1, 2));
        trace("global " + round(g.x) + "," + round(g.y));
        var back:Point = box.globalToLocal(g);
        trace("back " + round(back.x) + "," + round(back.y));
        trace("box in outer " + rect(box.getBounds(outer)) + " in inner " + rect(box.getBounds(inner)));
        trace("outer size " + round(outer.width) + " x " + round(outer.height));

        // Strokes count in getBounds, not in getRect.
        var line:Shape = new Shape();
        line.graphics.lineStyle(10, 0);
        line.graphics.moveTo(0, 0);
        line.graphics.lineTo(100, 0);
        trace("stroke bounds " + rect(line.getBounds(line)) + " rect " + rect(line.getRect(line)));
        var circle:Shape = new Shape();
        circle.graphics.beginFill(0x00ff00);
        circle.graphics.drawCircle(50, 50, 25);
        trace("circle " + rect(circle.getBounds(circle)));
        circle.graphics.clear();
        trace("cleared " + circle.width + " x " + circle.height);

        // Hit tests on bounds.
        trace("hit " + outer.hitTestPoint(100, 50) + " " + outer.hitTestPoint(0, 0) + " objects " + box.hitTestObject(inner) + " " +
              box.hitTestObject(line));

        // Masks and blend modes.
        s.mask = box;
        trace("mask " + (s.mask === box));
        s.mask = null;
        trace("mask cleared " + s.mask);
        var modes:Array = ["multiply", "screen", "hardlight", "normal"];
        var got:Array = [];
        for each (var m:String in modes) {
            s.blendMode = m;
            got.push(s.blendMode);
        }
        trace("blend " + got.join(" "));
        try {
            s.blendMode = "bogus";
        } catch (e:ArgumentError) {
            trace("bogus blend " + e.errorID + " still " + s.blendMode);
        }
    }

    private static function round(v:Number):Number { return Math.round(v * 1000) / 1000; }
    private static function rect(r:Rectangle):String { return "(" + round(r.x) + "," + round(r.y) + " " + round(r.width) + "x" + round(r.height) + ")"; }
}
}
