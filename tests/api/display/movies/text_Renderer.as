package {
import tevix.display.Sprite;
import tevix.text.*;

// TextRenderer's statics, CSMSettings and a field's glyph renderer
// settings through script.
public class text_Renderer extends Sprite {
    public function text_Renderer() {
        trace("-- renderer");
        trace(TextRenderer.antiAliasType + " " + TextRenderer.maxLevel + " " + TextRenderer.displayMode);
        TextRenderer.antiAliasType = "on";
        var on:String = TextRenderer.antiAliasType;
        TextRenderer.antiAliasType = "bogus";
        var off:String = TextRenderer.antiAliasType;
        TextRenderer.antiAliasType = "default";
        trace(on + " " + off + " " + TextRenderer.antiAliasType + " " +
              errorOf(function():void { TextRenderer.antiAliasType = null; }));
        TextRenderer.maxLevel = 5;
        var five:int = TextRenderer.maxLevel;
        TextRenderer.maxLevel = 7;
        TextRenderer.displayMode = "lcd";
        trace(five + " " + TextRenderer.maxLevel + " " + TextRenderer.displayMode);
        TextRenderer.maxLevel = 4;
        trace("-- tables");
        var s:CSMSettings = new CSMSettings(12, 0.6, -0.4);
        trace(s.fontSize + " " + s.insideCutoff + " " + s.outsideCutoff);
        trace(errorOf(function():void {
            TextRenderer.setAdvancedAntiAliasingTable("Arial", "bold", "dark", [s, {fontSize: 3}]);
        }) + " " + errorOf(function():void {
            TextRenderer.setAdvancedAntiAliasingTable(null, "bold", "dark", [s]);
        }) + " " + errorOf(function():void {
            TextRenderer.setAdvancedAntiAliasingTable("Arial", null, "dark", [s]);
        }) + " " + errorOf(function():void {
            TextRenderer.setAdvancedAntiAliasingTable("Arial", "bold", null, [s]);
        }) + " " + errorOf(function():void {
            TextRenderer.setAdvancedAntiAliasingTable("Arial", "boldItalic", "light", [s, new CSMSettings(20, 0.7, -0.7)]);
        }));
        trace("-- field");
        var t:TextField = new TextField();
        trace(t.antiAliasType + " " + t.gridFitType + " " + t.thickness + " " + t.sharpness);
        t.antiAliasType = "advanced";
        t.gridFitType = "subpixel";
        t.thickness = 500;
        t.sharpness = 12.5;
        trace(t.antiAliasType + " " + t.gridFitType + " " + t.thickness + " " + t.sharpness);
        t.antiAliasType = "bogus";
        t.gridFitType = "none";
        trace(t.antiAliasType + " " + t.gridFitType + " " +
              errorOf(function():void { t.antiAliasType = null; }));
    }

    private function errorOf(f:Function):String {
        try {
            f();
        } catch (e:Error) {
            return e.name + " " + e.errorID;
        }
        return "none";
    }
}
}
