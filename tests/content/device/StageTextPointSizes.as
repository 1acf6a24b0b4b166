// qel: --frames 3 --device @DIR@/stagetext-scale-three.txt
// swf-version: 15
// window: <requestedDisplayResolution>high</requestedDisplayResolution>
// On a screen of three pixels a point a StageText's font takes whole points:
// sizes 21 to 23 draw alike, so do 24 to 26, and 27 draws larger again.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.StageAlign;
import tevix.display.StageScaleMode;
import tevix.events.Event;
import tevix.geom.Rectangle;
import tevix.text.StageText;

public class StageTextPointSizes extends Sprite {
    public function StageTextPointSizes() {
        stage.scaleMode = StageScaleMode.NO_SCALE;
        stage.align = StageAlign.TOP_LEFT;
        var sizes:Array = [20, 21, 22, 23, 24, 25, 26, 27];
        var texts:Array = [];
        for (var i:int = 0; i < sizes.length; ++i) {
            var st:StageText = new StageText();
            st.fontSize = sizes[i];
            st.text = "HHHHHgggg";
            st.viewPort = new Rectangle(0, 50 * i, 300, 48);
            st.stage = stage;
            texts.push(st);
        }
        addEventListener(Event.ENTER_FRAME, function (e:Event):void {
            if (texts == null) return;
            // Sizes grouped by the pixels they draw.
            var groups:Array = [], last:String = null;
            for (var k:int = 0; k < texts.length; ++k) {
                var bd:BitmapData = new BitmapData(300, 48, false, 0xFFFFFF);
                texts[k].drawViewPortToBitmapData(bd);
                var pixels:String = "";
                for (var y:int = 0; y < 48; ++y) {
                    var dark:int = 0;
                    for (var x:int = 0; x < 300; ++x)
                        if ((bd.getPixel(x, y) & 0xFF) < 0x80) ++dark;
                    pixels += dark + ",";
                }
                if (pixels == last) groups[groups.length - 1] += "=" + sizes[k];
                else groups.push(String(sizes[k]));
                last = pixels;
            }
            trace("sizes that draw alike: " + groups.join(" "));
            texts = null;
        });
    }
}
}
