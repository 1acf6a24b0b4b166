// Containers for the native container helpers: the document holds outer,
// which holds box; other holds one child, named "stray". report() lists
// box's children with their kind, name and size, and the colour at the
// middle of each, drawn alone.
package {
import tevix.display.BitmapData;
import tevix.display.DisplayObject;
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.UncaughtErrorEvent;
import tevix.geom.Matrix;

public class NativeChildren extends Sprite {
    public static var box:Sprite;
    public static var outer:Sprite;
    public static var other:Sprite;
    public static var stray:Sprite;
    public static var doc:NativeChildren;

    public function NativeChildren() {
        doc = this;
        outer = new Sprite();
        box = new Sprite();
        outer.addChild(box);
        addChild(outer);
        other = new Sprite();
        stray = new Sprite();
        stray.name = "stray";
        other.addChild(stray);
        loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function (e:UncaughtErrorEvent):void {
            trace("uncaught " + (e.error as Error).errorID);
            e.preventDefault();
        });
    }

    public function report():void {
        for (var i:int = 0; i < box.numChildren; i++) {
            var c:DisplayObject = box.getChildAt(i);
            var line:String = i + " " + (c is Loader ? "Loader" : c is Sprite ? "Sprite" : "other") + " " + c.name +
                              " " + c.width + "x" + c.height;
            if (c.width > 0) {
                var bd:BitmapData = new BitmapData(int(c.width), int(c.height), true, 0);
                bd.draw(c);
                line += " middle " + bd.getPixel32(int(c.width / 2), int(c.height / 2)).toString(16);
            }
            trace(line);
        }
        trace("other " + other.numChildren);
    }
}
}
