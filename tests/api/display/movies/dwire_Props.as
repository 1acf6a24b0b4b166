// The interactive and appearance properties of script-made display objects
// over their nodes, their errors, and the stage's scale mode and alignment.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.BlurFilter;
import tevix.filters.GlowFilter;
import tevix.filters.ShaderFilter;
import tevix.geom.ColorTransform;
import tevix.geom.Matrix;
import tevix.geom.Rectangle;

public class dwire_Props extends Sprite {
    private function caught(f:Function):String {
        try {
            f();
        } catch (e:Error) {
            return String(e.errorID);
        }
        return "none";
    }

    public function dwire_Props() {
        var s:Sprite = new Sprite();
        trace("input " + s.mouseEnabled + " " + s.mouseChildren + " " + s.doubleClickEnabled + " tab " + s.tabEnabled +
              " " + s.tabIndex + " focus " + s.focusRect);
        var heard:Array = [];
        s.addEventListener("tabIndexChange", function(e:Event):void { heard.push(e.type); });
        s.addEventListener("tabEnabledChange", function(e:Event):void { heard.push(e.type); });
        s.mouseEnabled = false;
        s.doubleClickEnabled = true;
        trace("flags " + s.mouseEnabled + " " + s.mouseChildren + " " + s.doubleClickEnabled);
        s.mouseChildren = false;
        s.mouseEnabled = true;
        trace("flags " + s.mouseEnabled + " " + s.mouseChildren + " " + s.doubleClickEnabled);
        s.tabIndex = 4;
        s.tabIndex = 4;
        s.tabEnabled = true;
        s.tabEnabled = true;
        trace("tab " + s.tabEnabled + " " + s.tabIndex + " events " + heard.join(","));
        trace("tabIndex -2 " + caught(function():void { s.tabIndex = -2; }) + " keeps " + s.tabIndex);
        s.tabIndex = -1;
        var focusRows:Array = [[true, "true"], [false, "false"], [null, "null"], [1, "false"], [undefined, "null"]];
        var focusOut:Array = [];
        for each (var fr:Array in focusRows) {
            s.focusRect = fr[0];
            focusOut.push(String(s.focusRect) == fr[1] ? "ok" : "got " + s.focusRect);
        }
        trace("focusRect " + focusOut.join(" "));

        // Filters: read back as new objects; a bad element changes nothing.
        trace("filters " + s.filters.length + " cache " + s.cacheAsBitmap);
        var blur:BlurFilter = new BlurFilter(6, 2, 1);
        s.filters = [blur, new GlowFilter(0xff0000)];
        var back:Array = s.filters;
        trace("filters " + back.length + " " + (back[0] is BlurFilter) + " " + (back[0] === blur) + " " +
              back[0].blurX + " " + (back[1] is GlowFilter) + " cache " + s.cacheAsBitmap);
        back.pop();
        trace("copy " + s.filters.length);
        trace("bad " + caught(function():void { s.filters = [blur, "blur"]; }) + " still " + s.filters.length);
        trace("bad " + caught(function():void { s.filters = [new Rectangle()]; }) + " still " + s.filters.length);
        trace("shader " + caught(function():void { s.filters = [blur, new ShaderFilter()]; }) + " still " + s.filters.length);
        s.filters = null;
        trace("cleared " + s.filters.length + " cache " + s.cacheAsBitmap);
        s.cacheAsBitmap = true;
        trace("cache " + s.cacheAsBitmap);
        s.cacheAsBitmap = false;
        trace("cache " + s.cacheAsBitmap);

        // Opaque background: a colour number or null.
        trace("background " + s.opaqueBackground);
        var bgRows:Array = [0x336699, 0x1ff0000, -1, "255", 0];
        var bgOut:Array = [];
        for each (var bg:Object in bgRows) {
            s.opaqueBackground = bg;
            bgOut.push(s.opaqueBackground.toString(16));
        }
        s.opaqueBackground = null;
        trace("background " + bgOut.join(" ") + " then " + s.opaqueBackground);

        // scrollRect: whole pixels, a negative size as 0.
        trace("scroll " + s.scrollRect);
        var rects:Array = [new Rectangle(1.6, 2, 10.2, 5), new Rectangle(-3, -4, -10, 7), new Rectangle(0, 0, 0.4, 0.6)];
        for each (var r:Rectangle in rects) {
            s.scrollRect = r;
            trace("scroll " + r + " -> " + s.scrollRect + " fresh " + (s.scrollRect !== s.scrollRect));
        }
        s.scrollRect = null;
        trace("scroll " + s.scrollRect);

        // Transforms: values copied both ways, concatenated through a parent.
        var outer:Sprite = new Sprite();
        var inner:Shape = new Shape();
        outer.addChild(inner);
        trace("matrix " + inner.transform.matrix + " colour " + inner.transform.colorTransform);
        outer.transform.matrix = new Matrix(2, 0, 0, 2, 10, 20);
        var m:Matrix = new Matrix();
        m.translate(5, -5);
        inner.transform.matrix = m;
        m.translate(100, 100);
        trace("outer x " + outer.x + " y " + outer.y + " scale " + outer.scaleX + " inner " + inner.transform.matrix);
        trace("concatenated " + inner.transform.concatenatedMatrix);
        outer.transform.colorTransform = new ColorTransform(0.5, 1, 1, 0.5, 10, 0, 0, 0);
        inner.transform.colorTransform = new ColorTransform(1, 0.5, 1, 1, 0, 20, 0, 0);
        trace("alpha " + outer.alpha + " colour " + inner.transform.colorTransform.greenMultiplier + " " +
              inner.transform.colorTransform.greenOffset);
        var cc:ColorTransform = inner.transform.concatenatedColorTransform;
        trace("concatenated colour " + cc.redMultiplier + " " + cc.greenMultiplier + " " + cc.alphaMultiplier + " " +
              cc.redOffset + " " + cc.greenOffset);
        inner.graphics.beginFill(0);
        inner.graphics.drawRect(0, 0, 10, 5);
        trace("pixelBounds " + inner.transform.pixelBounds);
        var ct:ColorTransform = new ColorTransform();
        ct.color = 0x123456;
        trace("color " + ct.color.toString(16) + " " + ct.redMultiplier + " " + ct.redOffset);
        var mi:Matrix = new Matrix(2, 0, 0, 4, 10, 8);
        mi.invert();
        trace("invert " + mi + " point " + mi.transformPoint(new tevix.geom.Point(12, 12)));
        trace("null matrix " + caught(function():void { inner.transform.matrix = null; }) +
              " null colour " + caught(function():void { inner.transform.colorTransform = null; }) +
              " null transform " + caught(function():void { inner.transform = null; }));

        addEventListener(Event.ADDED_TO_STAGE, onStage);
    }

    private function onStage(e:Event):void {
        var rows:Array = ["noScale", "exactFit", "noBorder", "showAll"];
        var out:Array = [];
        for each (var m:String in rows) {
            stage.scaleMode = m;
            out.push(stage.scaleMode);
        }
        trace("scaleMode " + out.join(" ") + " bogus " + caught(function():void { stage.scaleMode = "fit"; }) +
              " null " + caught(function():void { stage.scaleMode = null; }) + " still " + stage.scaleMode);
        var aligns:Array = ["TL", "br", "RBLT", "xTz", "", "LR"];
        out = [];
        for each (var a:String in aligns) {
            stage.align = a;
            out.push("[" + stage.align + "]");
        }
        trace("align " + out.join(" ") + " null " + caught(function():void { stage.align = null; }));
        stage.scaleMode = "noScale";
        stage.align = "TL";
    }
}
}
