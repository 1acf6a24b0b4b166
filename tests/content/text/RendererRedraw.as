// movie: built
// qel: --frames 5
package {
import tevix.text.Font;
public class RedrawSq extends Font {}
}
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.text.CSMSettings;
import tevix.text.Font;
import tevix.text.TextField;
import tevix.text.TextFormat;
import tevix.text.TextRenderer;

// The text renderer's switch and tables changed while nothing else does:
// every field drawn with them is drawn again. The frames the window shows are
// checked against whole redraws by player.RedrawRendererFrames.
public class RendererRedraw extends Sprite {
    private var n:int = 0;
    public function RendererRedraw() {
        Font.registerFont(RedrawSq);
        var t:TextField = new TextField();
        t.embedFonts = true;
        t.antiAliasType = "advanced";
        t.defaultTextFormat = new TextFormat("Sq", 13);
        t.text = "AB";
        t.width = 100;
        t.height = 30;
        t.x = 10.3;
        t.y = 10.4;
        t.scaleX = t.scaleY = 3;
        addChild(t);
        addEventListener(Event.ENTER_FRAME, tick);
    }
    private function tick(e:Event):void {
        n++;
        trace("frame " + n);
        if (n == 1)
            TextRenderer.antiAliasType = "off";
        else if (n == 2)
            TextRenderer.antiAliasType = "default";
        else if (n == 3)
            TextRenderer.setAdvancedAntiAliasingTable("Sq", "none", "dark",
                [new CSMSettings(13, 1.5, -1.5), new CSMSettings(39, 1.5, -1.5)]);
    }
}
}
