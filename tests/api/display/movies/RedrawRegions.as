package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.profiler.showRedrawRegions;

// Switches the redraw-region outlines on in green, moves a red box in the
// third frame and switches them off in the sixth; answers the one
// compatibility query the player knows, and one it does not.
public class RedrawRegions extends Sprite {
    private var box:Shape = new Shape();
    private var frame:int = 0;

    public function RedrawRegions() {
        trace("watson " + watson(3109405) + " " + watson(1));
        box.graphics.beginFill(0xFF0000);
        box.graphics.drawRect(0, 0, 40, 40);
        box.graphics.endFill();
        box.x = 100;
        box.y = 100;
        addChild(box);
        showRedrawRegions(true, 0x00FF00);
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onFrame(e:Event):void {
        frame++;
        if (frame == 3) box.x = 300;
        if (frame == 6) showRedrawRegions(false);
        if (frame == 9) trace("done");
    }
}
}
