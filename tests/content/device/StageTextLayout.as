// qel: --frames 16 --input @DIR@/stagetext-layout-input.txt
// swf-version: 15
// window: <requestedDisplayResolution>high</requestedDisplayResolution>
// A StageText's font size is in device pixels: its view takes whole points
// of the screen (the tablet's two pixels a point), so 24 and 25 draw the same
// text and 26 a larger one. Resizing the stage lays each view out again
// ("complete" once more), its text still drawn, and so does scaling it to
// the window, and moving it in the window without a new size (a new
// alignment). StageTexts that script code
// drops without dispose: those on the stage stay (the stage holds them),
// those off it are collected, with nothing left to fail.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.StageAlign;
import tevix.display.StageScaleMode;
import tevix.events.Event;
import tevix.geom.Rectangle;
import tevix.system.System;
import tevix.text.StageText;
import tevix.utils.Dictionary;

public class StageTextLayout extends Sprite {
    private var dropped:Dictionary = new Dictionary(true);

    // Rows and columns of the snapshot that hold ink, as "rowsxcolumns".
    private static function ink(st:StageText):String {
        var r:Rectangle = st.viewPort;
        var bd:BitmapData = new BitmapData(r.width, r.height, false, 0xFFFFFF);
        st.drawViewPortToBitmapData(bd);
        var top:int = -1, bottom:int = -1, left:int = int.MAX_VALUE, right:int = -1;
        for (var y:int = 0; y < bd.height; ++y)
            for (var x:int = 0; x < bd.width; ++x)
                if ((bd.getPixel(x, y) & 0xFF) < 0x80) {
                    if (top < 0) top = y;
                    bottom = y;
                    if (x < left) left = x;
                    if (x > right) right = x;
                }
        return top < 0 ? "none" : (bottom - top + 1) + "x" + (right - left + 1);
    }

    private function make(size:int, row:int):StageText {
        var st:StageText = new StageText();
        st.fontSize = size;
        st.text = "Hxg";
        st.viewPort = new Rectangle(10, 10 + 70 * row, 200, 60);
        st.stage = stage;
        return st;
    }

    private function drop():void {
        for (var i:int = 0; i < 10; ++i) {
            var st:StageText = new StageText();
            st.text = "dropped " + i;
            st.viewPort = new Rectangle(300, 10 * i, 100, 10);
            st.stage = stage;
            if (i % 2 == 0) st.stage = null;
            if (i < 6) dropped[st] = i;
        }
        // Two of the six are still on the stage.
        var kept:StageText = new StageText();
        kept.text = "kept";
        kept.viewPort = new Rectangle(300, 200, 100, 20);
        kept.stage = stage;
        kept = null;
    }

    public function StageTextLayout() {
        stage.scaleMode = StageScaleMode.NO_SCALE;
        stage.align = StageAlign.TOP_LEFT;
        var a:StageText = make(24, 0), b:StageText = make(25, 1), c:StageText = make(26, 2);
        var completes:Array = [];
        a.addEventListener(Event.COMPLETE, function (e:Event):void {
            completes.push(stage.stageWidth + "x" + stage.stageHeight);
        });
        var before:int = numChildren, onStage:int = stage.numChildren;
        drop();
        trace("children on the stage after the drops: " + (stage.numChildren - onStage));
        var inkBefore:String;
        var frames:int = 0;
        addEventListener(Event.ENTER_FRAME, function (e:Event):void {
            ++frames;
            if (frames == 2) {
                inkBefore = ink(a);
                trace("24 and 25 draw alike: " + (ink(a) == ink(b)));
                trace("26 draws taller: " + (int(ink(c).split("x")[0]) > int(inkBefore.split("x")[0])));
                System.gc();
            }
            if (frames == 4) {
                var left:Array = [];
                for (var k:* in dropped) left.push(dropped[k]);
                left.sort(Array.NUMERIC);
                trace("dropped StageTexts left after gc: " + left.join(" "));
            }
            if (frames == 10) {
                trace("drawn alike after the resize: " + (ink(a) == inkBefore));
                // The stage scaled to the window now: another layout.
                stage.scaleMode = StageScaleMode.SHOW_ALL;
            }
            if (frames == 12) {
                trace("completes after the resize and the scaling: " + completes.join(" "));
                trace("drawn after the scaling: " + (ink(a) != "none"));
                trace("viewPort after the resize: " + a.viewPort);
                // Letterboxed: the stage moves to the window's right edge.
                stage.align = StageAlign.BOTTOM_RIGHT;
            }
            if (frames == 14) {
                trace("completes after the move: " + completes.length);
                a.dispose();
                trace("stage after dispose: " + a.stage);
            }
        });
    }
}
}
